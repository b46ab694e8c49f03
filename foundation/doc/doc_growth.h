#pragma once
// Growth of the document model's own malloc'd arrays (a document's owner
// cells, its node list's segments and slab records): nothrow, as a parse
// or an edit that runs out of memory must leave everything unchanged.
#include <cstddef>
#include <cstdlib>
#include <type_traits>

namespace pelkDocGrowth {

// Makes room for at least `wanted` items, doubling from `capacity` (4 at
// first); false when no memory is left (the array and its capacity are
// unchanged). Items move bytewise, so they must be trivially copyable.
template <typename Item, typename Count>
bool reserve(Item*& items, Count& capacity, size_t wanted) noexcept
{
    static_assert(std::is_trivially_copyable_v<Item>, "realloc moves the items bytewise");
    if (wanted <= static_cast<size_t>(capacity))
        return true;
    size_t grown = capacity ? static_cast<size_t>(capacity) : 4;
    while (grown < wanted)
        grown *= 2;
    auto* moved = static_cast<Item*>(std::realloc(items, grown * sizeof(Item)));
    if (!moved)
        return false;
    items = moved;
    capacity = static_cast<Count>(grown);
    return true;
}

}  // namespace pelkDocGrowth
