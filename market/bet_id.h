#pragma once
// The text form of an exchange bet id used between server and browser: the
// 8 bytes of the signed 64-bit id, least significant first, each as two
// upper-case hexadecimal digits (16 characters). Built from the value by
// shifting, so it does not depend on the machine's byte order.
#include <string>

std::string betIdToString(long long betId);

// Reads at most 16 digits (8 bytes, least significant first); bytes a
// shorter text does not reach stay 0. Callers pass texts that
// betIdToString produced; other characters give meaningless bytes.
long long stringToBetId(const std::string& text);
