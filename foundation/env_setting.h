#pragma once
// Whole-number settings read from the environment (tests and operators
// move ports and limits with them).
#include <optional>

// The base port: the server listens on it and the five after it.
inline constexpr int kDefaultBasePort = 9080;
inline constexpr int kHighestBasePort = 65535 - 5;

// The whole number from 1 to `highest` that the environment variable
// `name` holds, read as strtoll reads it (leading blanks and a sign pass,
// nothing may follow); none when it is unset or empty, or refused. A
// refused value is said on standard error ("<name>=<value> is not a <what>
// from 1 to <highest>; using <fallback>.") and sets `refused`.
std::optional<long long> readPositiveSetting(const char* name, const char* what, long long highest,
                                             long long fallback, bool& refused);

// The port OVSRV_BASE_PORT sets (the server's and the launcher's one
// reader), or none, as readPositiveSetting.
std::optional<int> readBasePortSetting(bool& refused);
