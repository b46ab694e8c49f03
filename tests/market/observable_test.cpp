/*
 * Pins down the change flag of pelkObservable: set raises it when the value differs from the
 * stored one, get lowers it, and store and peek leave it as it is. One template takes several
 * value types through the same steps; the other tests cover NaN and the accessors made by the
 * macro.
 */
#include "market/observable.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// One field of each type: the setter raises the flag only on a change, the
// getter always lowers it, peek and store leave it alone.
template <typename T>
void checkObservableRule(const T& first, const T& second)
{
    // first must differ from T{}, or setting it would raise no flag; second may equal T{}, as it
    // does for bool.
    pelkObservable<T> field;
    EXPECT_FALSE(field.changed());
    EXPECT_EQ(field.peek(), T{});

    field.set(T{});
    EXPECT_FALSE(field.changed()) << "the stored value is no change";

    field.set(first);
    EXPECT_TRUE(field.changed());
    EXPECT_EQ(field.peek(), first);
    EXPECT_TRUE(field.changed()) << "peek keeps the flag";

    field.set(first);
    EXPECT_TRUE(field.changed()) << "an equal value leaves the flag raised";
    EXPECT_EQ(field.get(), first);
    EXPECT_FALSE(field.changed());

    field.set(first);
    EXPECT_FALSE(field.changed()) << "an equal value leaves the flag lowered";

    field.store(second);
    EXPECT_FALSE(field.changed());
    EXPECT_EQ(field.get(), second);
    EXPECT_FALSE(field.get() != second);
}

}  // namespace

TEST(Observable, FollowsTheChangeRuleForEveryType)
{
    checkObservableRule<double>(2.5, -1.0);
    checkObservableRule<int>(7, 9);
    checkObservableRule<bool>(true, false);
    checkObservableRule<std::string>("red", "green");
}

TEST(Observable, NaNAlwaysDiffers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    pelkObservable<double> field;
    field.set(nan);
    EXPECT_TRUE(field.changed());
    // Lowers the flag, so the last check can only pass through the second set: NaN is unequal even
    // to itself.
    field.get();
    field.set(nan);
    EXPECT_TRUE(field.changed());
}

TEST(Observable, NamedAccessorsWorkOnTheMember)
{
    struct Holder {
        PELK_OBSERVABLE(double, ltp)
    } holder;
    holder.set_ltp(3.5);
    EXPECT_TRUE(holder.ltp.changed());
    EXPECT_EQ(holder.get_ltp(), 3.5);
    EXPECT_FALSE(holder.ltp.changed());
}
