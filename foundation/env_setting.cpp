/*
 * Turns environment variables into bounded whole numbers, with the port reader built on the
 * general one. Unset, empty and refused values all give nullopt; only a refusal sets the flag,
 * which is never cleared here, so one flag can gather several reads.
 */
#include "foundation/env_setting.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

std::optional<long long> readPositiveSetting(const char* name, const char* what, long long highest,
                                             long long fallback, bool& refused)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    char* end = nullptr;
    // strtoll reports overflow through errno but never resets it, so a stale error would refuse a
    // good number.
    errno = 0;
    const long long number = std::strtoll(value, &end, 10);
    if (errno == 0 && *end == '\0' && number >= 1 && number <= highest)
        return number;
    std::fprintf(stderr, "%s=%s is not a %s from 1 to %lld; using %lld.\n", name, value, what,
                 highest, fallback);
    std::fflush(stderr);
    refused = true;
    return std::nullopt;
}

std::optional<int> readBasePortSetting(bool& refused)
{
    const std::optional<long long> port =
        readPositiveSetting("OVSRV_BASE_PORT", "port", kHighestBasePort, kDefaultBasePort, refused);
    if (!port)
        return std::nullopt;
    return static_cast<int>(*port);
}
