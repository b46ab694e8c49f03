/*
 * Holds the price array's list construction, checked access, insertion away from the top end and
 * removal by price.
 */
#include "market/price_map.h"

#include <stdexcept>

OVPriceMap::OVPriceMap(std::initializer_list<value_type> levels)
{
    mLevels.reserve(levels.size());
    for (const value_type& level : levels)
        try_emplace(level.first, level.second);
}

double& OVPriceMap::at(double price) { return const_cast<double&>(std::as_const(*this).at(price)); }

const double& OVPriceMap::at(double price) const
{
    const size_type index = findIndex(price);
    // findIndex reports a missing price as size(), which must not be used as an index.
    if (index == mLevels.size())
        throw std::out_of_range("OVPriceMap::at: no level at this price");
    return mLevels[index].second;
}

std::pair<OVPriceMap::iterator, bool> OVPriceMap::placeInside(double price, double amount)
{
    const auto level = mLevels.begin() + lowerIndex(price);
    if (level != mLevels.end() && !(price < level->first))
        return {level, false};
    // Inserting at the lower bound keeps the order strict: 2.0 goes between 1.5 and 3.0, and 3.0
    // moves up one place.
    return {mLevels.emplace(level, price, amount), true};
}

OVPriceMap::size_type OVPriceMap::erase(double price)
{
    const size_type index = findIndex(price);
    if (index == mLevels.size())
        return 0;
    mLevels.erase(mLevels.begin() + index);
    return 1;
}
