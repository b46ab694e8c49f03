#pragma once
// A double compared by its bits, for the views' text memos: equal bits
// always give equal texts (a NaN matches itself, -0 and 0 differ, so a
// memo never takes one for the other).
#include <bit>
#include <cstdint>

struct OVExactDouble {
    double value = 0;
    bool operator==(const OVExactDouble& other) const
    {
        return std::bit_cast<uint64_t>(value) == std::bit_cast<uint64_t>(other.value);
    }
};
