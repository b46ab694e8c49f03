// A walk over a market's order answers as the runner map's own look-ups,
// whatever the order: keys in key order, out of it, repeated, missing, or
// added by the walk itself between the runner last found and the next.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "views/runner_walk.h"

namespace {

using WalkedRunners = OVRunnerWalk::Runners;

WalkedRunners walkedRunnersOf(const std::vector<std::string>& keys)
{
    WalkedRunners runners;
    for (const std::string& key : keys)
        runners[key].name.store("runner " + key);
    return runners;
}

TEST(RunnerWalk, AnswersAsTheMapsLookUps)
{
    const std::vector<std::string> pool = {"11-0", "22-0", "33-0", "44-0", "55-0",
                                           "66-0", "1-0",  "9-0",  "",     "11-1"};
    std::mt19937 random(107);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> present;
        for (const std::string& key : pool)
            if (random() % 3 != 0)
                present.push_back(key);
        std::vector<std::string> order;
        const int length = static_cast<int>(random() % 14);
        for (int i = 0; i < length; ++i)
            order.push_back(pool[random() % pool.size()]);
        if (round % 4 == 0)
            order.assign(present.begin(), present.end());  // the usual case: key order
        const bool inserting = round % 2 == 0;

        WalkedRunners walked = walkedRunnersOf(present);
        WalkedRunners looked = walkedRunnersOf(present);
        OVRunnerWalk walk(walked);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::string& key = order[i];
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(i) + " key "
                         + key);
            if (inserting) {
                pelkRunners& found = walk.at(key);
                pelkRunners& expected = looked[key];
                EXPECT_EQ(&found, &walked.find(key)->second);
                EXPECT_EQ(found.name.peek(), expected.name.peek());
            } else {
                pelkRunners* found = walk.find(key);
                const auto expected = looked.find(key);
                if (expected == looked.end()) {
                    EXPECT_EQ(found, nullptr);
                } else {
                    ASSERT_NE(found, nullptr);
                    EXPECT_EQ(found, &walked.find(key)->second);
                    EXPECT_EQ(found->name.peek(), expected->second.name.peek());
                }
            }
            // WalkedRunners added by another path meanwhile (under the same lock):
            // inserts leave the walk's place valid.
            if (random() % 5 == 0) {
                const std::string& added = pool[random() % pool.size()];
                walked[added];
                looked[added];
            }
        }
        ASSERT_EQ(walked.size(), looked.size());
        for (auto a = walked.begin(), b = looked.begin(); a != walked.end(); ++a, ++b)
            EXPECT_EQ(a->first, b->first);
    }
}

}  // namespace
