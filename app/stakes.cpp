/*
 * Reads and writes the stake buttons, checking the index first: -1 or 8 never reaches the array.
 */
#include "app/stakes.h"

void OVStakes::setValue(int index, std::string value)
{
    if (isButton(index))
        mButtons[static_cast<std::size_t>(index)] = std::move(value);
}

std::string OVStakes::at(int index) const
{
    return isButton(index) ? mButtons[static_cast<std::size_t>(index)] : std::string();
}
