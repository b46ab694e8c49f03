/*
 * Holds the order status type to its contract: at compile time a plain int neither converts nor
 * assigns to it, and at run time its numbers and printed form stay as listed.
 */
#include "market/order_status.h"

#include <gtest/gtest.h>

#include <sstream>
#include <type_traits>

#include "market/bet_tools.h"

// A bare number is no status: the fields take only the named values.
static_assert(!std::is_convertible_v<int, pelkOrderStatus>);
static_assert(!std::is_assignable_v<decltype(pelkBetTools::mPlaceStatus)&, int>);
// Having the same type as mPlaceStatus, these fields refuse an int as well.
static_assert(std::is_same_v<decltype(pelkBetTools::mUpdateStatus), pelkOrderStatus>);
static_assert(std::is_same_v<decltype(pelkBetTools::mCancelStatus), pelkOrderStatus>);

TEST(OrderStatus, KeepsTheNumbersTheRequestsHaveAlwaysUsed)
{
    const std::pair<pelkOrderStatus, int> rows[] = {
        {pelkOrderStatus::none, 0},      {pelkOrderStatus::queued, 2},
        {pelkOrderStatus::done, 3},      {pelkOrderStatus::failed, 4},
        {pelkOrderStatus::duplicate, 6}, {pelkOrderStatus::cancelledOnly, 8},
        {pelkOrderStatus::notSent, 9},
    };
    for (const auto& [status, number] : rows)
        EXPECT_EQ(static_cast<int>(status), number) << status;
    EXPECT_EQ(pelkBetTools().mPlaceStatus, pelkOrderStatus::none);
}

TEST(OrderStatus, PrintsItsNameAndNumber)
{
    std::ostringstream out;
    // 5 belongs to none of the statuses listed above; it must print as unknown with its number
    // kept.
    out << pelkOrderStatus::cancelledOnly << ' ' << static_cast<pelkOrderStatus>(5);
    EXPECT_EQ(out.str(), "cancelledOnly (8) unknown (5)");
}
