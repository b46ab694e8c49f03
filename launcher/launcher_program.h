#pragma once
// The `launcher` program's commands; `main` (launcher/main/) only calls
// launcherMain. Exit status: 0 done, 1 a step failed (one line on standard
// error each), 2 usage.
#include <string>

int launcherMain(int argc, char** argv);

// The first line of a reply body as it may be shown on a terminal: control
// characters become '?', and a long line is cut.
std::string launcherReplyLine(const std::string& body);
