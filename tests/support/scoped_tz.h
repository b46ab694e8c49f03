#pragma once
#include <optional>
#include <string>

// Sets the time zone to a POSIX TZ string ("UTC0",
// "GMT0BST,M3.5.0/1,M10.5.0") and calls tzset; restores the previous zone.
class ScopedTZ {
public:
    explicit ScopedTZ(const std::string& tz);
    ~ScopedTZ();
    ScopedTZ(const ScopedTZ&) = delete;
    ScopedTZ& operator=(const ScopedTZ&) = delete;

private:
    std::optional<std::string> mPrevious;
};
