#pragma once
#include <string>

// The user's Documents folder: the home directory followed by "/Documents",
// without a trailing slash. The folder is created with mode 0700 when
// nothing of that name exists (its parents are not); when that fails the
// path is still returned and whatever is opened in it fails. Empty text when
// there is no home directory.
std::string pelkDocumentsDirectory();
