/*
 * Keeps the runner order sorted through one binary search, lowerIndex, which the lookups,
 * insertions and erasures here all rest on. Its result is correct only while positions strictly
 * ascend, so each insertion goes to the index it returns. Entries behind that index shift, which
 * makes changes in the middle linear.
 */
#include "market/runner_order.h"

#include <algorithm>
#include <stdexcept>

OVRunnerOrder::OVRunnerOrder(std::initializer_list<value_type> entries) { *this = entries; }

OVRunnerOrder& OVRunnerOrder::operator=(std::initializer_list<value_type> entries)
{
    mEntries.clear();
    mEntries.reserve(entries.size());
    for (const value_type& entry : entries) {
        const size_type at = lowerIndex(entry.first);
        // Skips a position already present: {2, "a"}, {2, "b"} keeps "a".
        if (at == mEntries.size() || mEntries[at].first != entry.first)
            mEntries.insert(mEntries.begin() + static_cast<std::ptrdiff_t>(at), entry);
    }
    return *this;
}

const std::string& OVRunnerOrder::at(int position) const
{
    const size_type index = findIndex(position);
    if (index == mEntries.size())
        throw std::out_of_range("OVRunnerOrder::at: no runner at this position");
    return mEntries[index].second;
}

OVRunnerOrder::size_type OVRunnerOrder::erase(int position)
{
    const size_type index = findIndex(position);
    if (index == mEntries.size())
        return 0;
    mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(index));
    return 1;
}

OVRunnerOrder::size_type OVRunnerOrder::lowerIndex(int position) const
{
    const auto entry =
        std::lower_bound(mEntries.begin(), mEntries.end(), position,
                         [](const value_type& entry, int key) { return entry.first < key; });
    return static_cast<size_type>(entry - mEntries.begin());
}

// Reached from operator[] when the position is not above the last one, so it either finds the
// entry or opens a gap for an empty key.
std::string& OVRunnerOrder::placeInside(int position)
{
    const size_type at = lowerIndex(position);
    if (at != mEntries.size() && mEntries[at].first == position)
        return mEntries[at].second;
    return mEntries
        .emplace(mEntries.begin() + static_cast<std::ptrdiff_t>(at), position, std::string())
        ->second;
}
