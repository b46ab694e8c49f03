#pragma once
#include <string>

// The user's home directory: HOME, or, when HOME is unset or empty, the home
// of the user's password-database entry (empty when there is none). Every
// path built from the home directory comes from here.
std::string pelkHomeDirectory();
