/*
 * Creates a unique directory under TMPDIR, or under /tmp when that is unset or empty, and points
 * HOME at it until destruction.
 */
#include "tests/support/temp_home.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

TempHome::TempHome()
{
    if (const char* home = std::getenv("HOME"))
        mPrevious = home;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ovsrv-home-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable, null-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    mPath = buffer.data();
    setenv("HOME", mPath.c_str(), 1);
}

TempHome::~TempHome()
{
    if (mPrevious)
        setenv("HOME", mPrevious->c_str(), 1);
    else
        unsetenv("HOME");
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}
