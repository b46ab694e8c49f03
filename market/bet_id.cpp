/*
 * Converts bet ids to and from their hexadecimal text through an 8-byte array, with both
 * directions using the same byte order.
 */
#include "market/bet_id.h"

#include <cstdint>

#include "foundation/money.h"

namespace {

constexpr int kIdBytes = 8;

}  // namespace

std::string betIdToString(long long betId)
{
    // Shifting the unsigned form keeps negative ids well defined. Id 258 (0x0102) gives
    // "0201000000000000".
    const auto bits = static_cast<uint64_t>(betId);
    unsigned char bytes[kIdBytes];
    for (int i = 0; i < kIdBytes; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    return AsHexString(bytes, kIdBytes);
}

long long stringToBetId(const std::string& text)
{
    unsigned char bytes[kIdBytes] = {};
    AsBinary(text, bytes, kIdBytes);
    uint64_t bits = 0;
    for (int i = 0; i < kIdBytes; ++i)
        bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return static_cast<long long>(bits);
}
