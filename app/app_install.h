#pragma once
// The installation routine: lays out the data directory and copies the
// front end into it. Nothing in the server calls it (the launcher
// installs); kept for a hand-run set-up. Reports go to standard output.
#include <string>

// Creates the data directory's eight folders (mode 0700) and copies the
// front-end files from the "htdocs" folder beside the running program,
// never replacing an installed file.
void installIfNecessary();

// Copies one file unless either path is empty, they are equal, or the
// destination exists; prints "Copying <destination>" and " done!" or the
// reason it failed. A copy that fails part-way leaves no destination file.
void copyFile(std::string source, std::string destination);
// sourceRoot + "/htdocs/" + name to destinationDir + "/" + name.
void copyFile(const std::string& sourceRoot, const std::string& destinationDir, std::string name);
