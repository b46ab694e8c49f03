// A market's recent refusals: what the bets view lists and the one line a
// runner's ladder shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "market/bet_refusals.h"

namespace {

constexpr time_t kStart = 1700000000;

class BetRefusals : public ::testing::Test {
protected:
    void TearDown() override { pelkClock::useRealTime(); }

    // Notes `text` for `key` at kStart + `at` seconds.
    void noteAt(time_t at, const std::string& key, const std::string& text)
    {
        pelkClock::freezeAtSeconds(kStart + at);
        refusals.note(key, 0, text);
    }

    pelkBetRefusals refusals;
};

// The ladder's line is the runner's newest refusal of those the bets view
// lists at the same moment: within the shown minute, and never one the kept
// eight have dropped.
TEST_F(BetRefusals, NewestForARunnerIsTheNewestOfTheListedOnes)
{
    noteAt(0, "1-0", "first of 1");
    noteAt(10, "2-0", "only of 2");
    noteAt(20, "1-0", "");  // an empty text is still a refusal
    noteAt(30, "1-0", "newest of 1");
    // Clock set back: insertion order, not the time stamp, says which is newest.
    noteAt(25, "3-0", "later of 3");
    noteAt(5, "3-0", "newest of 3");

    struct Case {
        time_t now;
        std::string key;
        std::optional<std::string> newest;
    };
    const Case cases[] = {
        {30, "1-0", "newest of 1"}, {30, "2-0", "only of 2"},   {30, "3-0", "newest of 3"},
        {30, "4-0", std::nullopt},  {70, "2-0", "only of 2"},   {71, "2-0", std::nullopt},
        {66, "3-0", "later of 3"},  {90, "1-0", "newest of 1"}, {91, "1-0", std::nullopt},
        {30, "", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<std::string> listed;
        for (const pelkBetRefusal& each : refusals.recent(kStart + c.now))
            if (each.selectionId == c.key)
                listed = each.text;
        pelkClock::freezeAtSeconds(kStart + c.now);
        EXPECT_EQ(refusals.newestFor(c.key), c.newest) << c.now << " " << c.key;
        EXPECT_EQ(listed, c.newest) << c.now << " " << c.key;
    }

    // Past the kept eight the oldest go from both.
    for (int i = 0; i < 8; ++i)
        noteAt(40 + i, "5-0", "kept " + std::to_string(i));
    pelkClock::freezeAtSeconds(kStart + 50);
    EXPECT_EQ(refusals.newestFor("1-0"), std::nullopt);
    EXPECT_EQ(refusals.newestFor("5-0"), "kept 7");
    EXPECT_EQ(refusals.recent(kStart + 50).size(), pelkBetRefusals::kKept);
}

}  // namespace
