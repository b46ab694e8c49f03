#pragma once
// A market's order of runners (position -> runner key, ascending positions)
// kept in one sorted contiguous array: every poll view walks a whole order,
// and the exchange fills one afresh with each book, in position order, so
// appending a higher position is O(1) and a refill reuses the storage.
//
// It offers the part of std::map<int, std::string> the code uses, with the
// same key semantics (positions compared with <, an existing one
// overwritten through operator[]). Entries are read only through its
// iterators: a position is never changed in place. Unlike a map's, its
// iterators and references are invalidated by any insert or erase.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class OVRunnerOrder {
public:
    using key_type = int;
    using mapped_type = std::string;
    using value_type = std::pair<int, std::string>;
    using Entries = std::vector<value_type>;
    using size_type = std::size_t;
    using const_iterator = Entries::const_iterator;
    using iterator = const_iterator;

    OVRunnerOrder() = default;
    // As a map built from the list: of equal positions the first is kept.
    OVRunnerOrder(std::initializer_list<value_type> entries);
    OVRunnerOrder& operator=(std::initializer_list<value_type> entries);

    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }

    bool empty() const { return mEntries.empty(); }
    size_type size() const { return mEntries.size(); }
    // Keeps the storage: the next book's order fills it without allocating.
    void clear() { mEntries.clear(); }

    const_iterator find(int position) const { return mEntries.begin() + findIndex(position); }
    // Throws std::out_of_range when no runner stands at the position.
    const std::string& at(int position) const;

    // The key at `position`, made empty when there is none; a position after
    // every entry is appended.
    std::string& operator[](int position)
    {
        if (mEntries.empty() || mEntries.back().first < position)
            return mEntries.emplace_back(position, std::string()).second;
        return placeInside(position);
    }

    const_iterator erase(const_iterator entry) { return mEntries.erase(entry); }
    size_type erase(int position);

    friend bool operator==(const OVRunnerOrder&, const OVRunnerOrder&) = default;

private:
    // The first entry whose position is not below `position`.
    size_type lowerIndex(int position) const;
    // The entry at `position`, else size().
    size_type findIndex(int position) const
    {
        const size_type at = lowerIndex(position);
        return at != mEntries.size() && mEntries[at].first == position ? at : mEntries.size();
    }
    std::string& placeInside(int position);

    Entries mEntries;  // strictly ascending positions
};
