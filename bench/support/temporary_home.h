#pragma once
#include <string>

// Once per process (from any thread): a new empty folder in the temporary
// directory becomes HOME, so the product's files never touch the user's; it
// is removed when the process exits. Returns its path; throws
// std::runtime_error when no folder can be made.
const std::string& useTemporaryHome();
