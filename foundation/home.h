#pragma once
#include <string>

// The user's home directory: HOME, or, when HOME is unset or empty, the home
// of the user's password-database entry (empty when there is none). Every
// path built from the home directory comes from here.
std::string pelkHomeDirectory();

// The data directory: the home directory followed by "/.Orvello/" (with its
// final "/"), or empty when no home directory is known. The trace, the
// exchange configuration and the application's files all live there.
std::string pelkDataDirectory();
