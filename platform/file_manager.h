#pragma once
// File tests, folder creation and removal. None of them throws; each
// reports failure through its result (the system error stays in errno).
#include <sys/types.h>

#include <string>

// Something (file, folder or other) exists at `path`; symbolic links are
// followed.
bool pelkFileExists(const std::string& path);

// As above, and tells whether it is a folder.
bool pelkFileExists(const std::string& path, bool& isDirectory);

// Creates the folder `path` with `mode` (less the process umask). Without
// `withIntermediates` a missing parent makes it fail; an existing folder at
// `path` counts as success only with `withIntermediates`, as the system
// file manager has it.
bool pelkCreateDirectory(const std::string& path, bool withIntermediates, mode_t mode = 0777);

// Removes the file or the folder with everything in it. A symbolic link is
// removed itself, never what it points to. False when nothing was there or
// something could not be removed.
bool pelkRemoveItem(const std::string& path);
