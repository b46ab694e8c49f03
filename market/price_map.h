#pragma once
// A runner's price levels (price -> amount, ascending) kept in one sorted
// contiguous array: the views walk every level on every poll, and books
// arrive whole and in price order, so appending a higher price is O(1).
//
// It offers the part of std::map<double, double> the code uses, with the
// same key semantics (prices compared with <, an existing key kept by
// try_emplace, overwritten through operator[]). Unlike a map's, its
// iterators and references are invalidated by any insert or erase.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

class OVPriceMap {
public:
    using key_type = double;
    using mapped_type = double;
    using value_type = std::pair<double, double>;
    using Levels = std::vector<value_type>;
    using size_type = std::size_t;
    using iterator = Levels::iterator;
    using const_iterator = Levels::const_iterator;
    using reverse_iterator = Levels::reverse_iterator;
    using const_reverse_iterator = Levels::const_reverse_iterator;

    OVPriceMap() = default;
    // As a map built from the list: of equal prices the first is kept.
    OVPriceMap(std::initializer_list<value_type> levels);

    iterator begin() { return mLevels.begin(); }
    iterator end() { return mLevels.end(); }
    const_iterator begin() const { return mLevels.begin(); }
    const_iterator end() const { return mLevels.end(); }
    reverse_iterator rbegin() { return mLevels.rbegin(); }
    reverse_iterator rend() { return mLevels.rend(); }
    const_reverse_iterator rbegin() const { return mLevels.rbegin(); }
    const_reverse_iterator rend() const { return mLevels.rend(); }

    bool empty() const { return mLevels.empty(); }
    size_type size() const { return mLevels.size(); }
    // Keeps the storage: the next book fills it without allocating.
    void clear() { mLevels.clear(); }

    // The first level whose price is not below / is above `price`.
    iterator lower_bound(double price) { return mLevels.begin() + lowerIndex(price); }
    const_iterator lower_bound(double price) const { return mLevels.begin() + lowerIndex(price); }
    iterator upper_bound(double price) { return mLevels.begin() + upperIndex(price); }
    const_iterator upper_bound(double price) const { return mLevels.begin() + upperIndex(price); }

    iterator find(double price) { return mLevels.begin() + findIndex(price); }
    const_iterator find(double price) const { return mLevels.begin() + findIndex(price); }
    size_type count(double price) const { return findIndex(price) == mLevels.size() ? 0 : 1; }
    bool contains(double price) const { return count(price) != 0; }
    // Throws std::out_of_range when the price has no level.
    double& at(double price);
    const double& at(double price) const;

    // The level at `price`, made with `amount` when there is none; a price
    // above every level is appended.
    std::pair<iterator, bool> try_emplace(double price, double amount)
    {
        if (mLevels.empty() || mLevels.back().first < price) {
            mLevels.emplace_back(price, amount);
            return {mLevels.end() - 1, true};
        }
        return placeInside(price, amount);
    }
    std::pair<iterator, bool> emplace(double price, double amount)
    {
        return try_emplace(price, amount);
    }
    std::pair<iterator, bool> insert(const value_type& level)
    {
        return try_emplace(level.first, level.second);
    }
    double& operator[](double price) { return try_emplace(price, 0.0).first->second; }

    iterator erase(const_iterator level) { return mLevels.erase(level); }
    size_type erase(double price);

    // Removes every level for which pred(level) holds; returns how many.
    template <typename Pred>
    friend size_type erase_if(OVPriceMap& map, Pred pred)
    {
        return std::erase_if(map.mLevels, pred);
    }

    friend bool operator==(const OVPriceMap&, const OVPriceMap&) = default;

private:
    // The searches look at the ends first: the best prices, the ones most
    // read and changed, sit there.
    size_type lowerIndex(double price) const
    {
        const size_type n = mLevels.size();
        if (n == 0 || !(mLevels.front().first < price))
            return 0;
        if (mLevels.back().first < price)
            return n;
        return static_cast<size_type>(
            std::lower_bound(mLevels.begin() + 1, mLevels.end() - 1, price,
                             [](const value_type& level, double key) { return level.first < key; })
            - mLevels.begin());
    }
    size_type upperIndex(double price) const
    {
        const size_type n = mLevels.size();
        if (n == 0 || price < mLevels.front().first)
            return 0;
        if (!(price < mLevels.back().first))
            return n;
        return static_cast<size_type>(
            std::upper_bound(mLevels.begin() + 1, mLevels.end() - 1, price,
                             [](double key, const value_type& level) { return key < level.first; })
            - mLevels.begin());
    }
    // The level equivalent to `price` (neither below nor above it), else size().
    size_type findIndex(double price) const
    {
        const size_type at = lowerIndex(price);
        return at != mLevels.size() && !(price < mLevels[at].first) ? at : mLevels.size();
    }
    std::pair<iterator, bool> placeInside(double price, double amount);

    Levels mLevels;  // strictly ascending
};
