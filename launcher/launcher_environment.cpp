/*
 * Searches a path for browser programs and reads the data directory's state from the disk. The
 * constructor runs the searches once and keeps the results, so a browser installed later is not
 * noticed by the same object. dataDirExists() and installedVersion() look at the disk on each call
 * and so see an installation made in between.
 */
#include "launcher/launcher_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string_view>

namespace {

// The system's default search path, as execvp uses when PATH is unset.
std::string defaultSearchPath()
{
    // The size confstr reports includes the closing NUL: for "/bin:/usr/bin" it is 14, and the
    // resize below cuts the string back to its 13 characters.
    const size_t size = confstr(_CS_PATH, nullptr, 0);
    if (size == 0)
        return "/bin:/usr/bin";
    std::string value(size, '\0');
    confstr(_CS_PATH, value.data(), size);
    value.resize(size - 1);
    return value;
}

std::string findFirst(std::span<const char* const> names, const std::string& path)
{
    for (const char* name : names) {
        std::string found = launcherFindProgram(name, path);
        if (!found.empty())
            return found;
    }
    return "";
}

bool isExecutableFile(const std::string& file)
{
    // A directory usually passes the X_OK test too, hence the check for a regular file. stat
    // follows links, so a link to a program counts.
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)
           && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

std::string launcherFindProgram(const std::string& name, const std::string& path)
{
    // Walks the entries between colons: "/a::/b" tries "/a/name", "./name" and "/b/name". A path
    // ending in a colon has one more, empty entry.
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(':', start);
        const std::string_view dir =
            std::string_view(path).substr(start, end == std::string::npos ? end : end - start);
        const std::string candidate = (dir.empty() ? "." : std::string(dir)) + "/" + name;
        if (isExecutableFile(candidate))
            return candidate;
        if (end == std::string::npos)
            return "";
        start = end + 1;
    }
}

LauncherEnvironment& LauncherEnvironment::instance()
{
    // Never destroyed: nothing may outlive it in a launcher run.
    static LauncherEnvironment* const environment = [] {
        const char* home = std::getenv("HOME");
        const char* path = std::getenv("PATH");
        return new LauncherEnvironment(home ? std::optional<std::string>(home) : std::nullopt,
                                       path ? std::optional<std::string>(path) : std::nullopt);
    }();
    return *environment;
}

LauncherEnvironment::LauncherEnvironment(const std::optional<std::string>& home,
                                         const std::optional<std::string>& path)
{
    const std::string search = path ? *path : defaultSearchPath();
    mFirefox = findFirst(kFirefoxPrograms, search);
    mChrome = findFirst(kChromePrograms, search);
    mBrave = findFirst(kBravePrograms, search);
    // mDataDir stays empty without a usable HOME, and homeSet() tests just that.
    if (home && !home->empty())
        mDataDir = *home + "/.Orvello";
}

bool LauncherEnvironment::fileExists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

bool LauncherEnvironment::dataDirExists() const
{
    struct stat info {};
    return homeSet() && ::stat(mDataDir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string LauncherEnvironment::installedVersion() const
{
    if (!dataDirExists())
        return "0";
    std::ifstream file(mDataDir + "/htdocs/currentversion.txt", std::ios::binary);
    if (!file)
        return "0";
    // The first run of non-blank characters; blanks are the C locale's
    // isspace set.
    std::string word;
    // " 1.2 beta" gives "1.2": blanks are skipped while the word is empty, and the first one after
    // it ends the reading.
    char c;
    while (file.get(c)) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                break;
        } else {
            word += c;
        }
    }
    return word.empty() ? "0" : word;
}
