/*
 * Tests, creates and removes file system items through stat, mkdir and remove_all, turning their
 * failures into false; folder creation uses the existence test to tell a folder from another item
 * of the same name.
 */
#include "platform/file_manager.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

bool pelkFileExists(const std::string& path)
{
    bool isDirectory = false;
    return pelkFileExists(path, isDirectory);
}

bool pelkFileExists(const std::string& path, bool& isDirectory)
{
    isDirectory = false;
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return false;
    isDirectory = S_ISDIR(info.st_mode);
    return true;
}

namespace {

bool makeOneDirectory(const std::string& path, mode_t mode, bool existingIsFine)
{
    if (mkdir(path.c_str(), mode) == 0)
        return true;
    if (errno != EEXIST || !existingIsFine)
        return false;
    bool isDirectory = false;
    return pelkFileExists(path, isDirectory) && isDirectory;
}

}  // namespace

bool pelkCreateDirectory(const std::string& path, bool withIntermediates, mode_t mode)
{
    if (path.empty())
        return false;
    if (!withIntermediates)
        return makeOneDirectory(path, mode, false);

    // Each missing ancestor in turn, from the root down.
    std::string::size_type slash = path.find_first_not_of('/');
    // For "/a//b" the prefixes are "/a" and "/a//b"; repeated or trailing slashes add no step, and
    // "/" alone skips the loop and succeeds. Folders made before a failure stay.
    while (slash != std::string::npos) {
        slash = path.find('/', slash);
        const std::string prefix = path.substr(0, slash);
        if (!makeOneDirectory(prefix, mode, true))
            return false;
        if (slash != std::string::npos)
            slash = path.find_first_not_of('/', slash);
    }
    return true;
}

bool pelkRemoveItem(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code error;
    const auto removed = std::filesystem::remove_all(path, error);
    // remove_all counts what it deleted: 0 means nothing was there, and the largest value signals
    // an error.
    return !error && removed != static_cast<std::uintmax_t>(0)
           && removed != static_cast<std::uintmax_t>(-1);
}
