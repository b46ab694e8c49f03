#include "foundation/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// The password database's home for this user, or "" when it has none. The
// buffer grows while the lookup says it is too small (long entries from a
// network directory), up to a bound.
std::string passwordHome()
{
    constexpr size_t kLargestBuffer = 1 << 20;
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t size = suggested > 0 ? static_cast<size_t>(suggested) : 16384;
    for (; size <= kLargestBuffer; size *= 2) {
        std::vector<char> buffer(size);
        passwd entry{};
        passwd* result = nullptr;
        const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result);
        if (error == ERANGE)
            continue;
        if (error != 0 || result == nullptr || result->pw_dir == nullptr)
            return {};
        return result->pw_dir;
    }
    return {};
}

}  // namespace

std::string pelkHomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return home;
    return passwordHome();
}

std::string pelkDataDirectory()
{
    const std::string home = pelkHomeDirectory();
    return home.empty() ? std::string() : home + "/.Orvello/";
}
