// Ladder slots written straight into the reply: a slot with nothing to say
// in a delta is cut back off whole, wherever it stands among full ones, a
// slot whose rows all empty out says so once and is then cut, and the
// header kept by the thread between slots (and between markets, and after a
// build that threw) never leaks into another slot. Kept texts and fresh
// ones give the same bytes throughout (the twin fixture).
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "market/market.h"
#include "tests/views/ladder_twin_fixture.h"

namespace {

class LadderSlotCut : public LadderTwinTest {
protected:
    LadderSlotCut()
        : LadderTwinTest(7441, 7442)
    {
    }

    // The reply's slot elements, checked whole: each opens with its own
    // index and runner, says more than empty rows, and the indices ascend.
    std::vector<std::string> slots(const std::string& body)
    {
        EXPECT_TRUE(parses("<r>" + body + "</r>")) << body;
        std::vector<std::string> out;
        int lastIndex = 0;
        static const std::regex kHead("^<ladder><ladderIndex>([1-6])</ladderIndex><runnerId>"
                                      "([0-9]+-0)</runnerId><topRowIndex>-?[0-9]+</topRowIndex>");
        for (std::size_t at = body.find("<ladder>"); at != std::string::npos;
             at = body.find("<ladder>", at + 1)) {
            const std::size_t end = body.find("</ladder>", at);
            EXPECT_NE(end, std::string::npos) << body;
            if (end == std::string::npos)
                break;
            const std::string slot = body.substr(at, end - at);
            EXPECT_EQ(slot.find("<ladder>", 1), std::string::npos) << slot;
            std::smatch head;
            EXPECT_TRUE(std::regex_search(slot, head, kHead)) << slot;
            if (head.empty())
                continue;
            const int index = std::stoi(head[1]);
            EXPECT_GT(index, lastIndex) << body;
            lastIndex = index;
            EXPECT_EQ(head[2], runnerOf[static_cast<std::size_t>(index - 1)]) << slot;
            EXPECT_NE(slot.substr(static_cast<std::size_t>(head.length(0))), "<rows></rows>")
                << "a slot with nothing to say: " << slot;
            out.push_back(std::to_string(index));
        }
        return out;
    }

    std::string runnerOf[6] = {kLadderTwinKeys[0], kLadderTwinKeys[0], kLadderTwinKeys[1]};
};

TEST_F(LadderSlotCut, EmptySlotsAreCutWholeAndTheKeptHeaderNeverLeaks)
{
    std::string tops[6] = {"120", "200", "120", "1000", "1000", "1000"};
    // Slot 1 moves to the third runner, which has no book: an empty slot
    // between two full ones. A long name with markup heads it.
    change([](pelkMarket& market) {
        market.runners["33-0"].name.store("N]]><x/>&" + std::string(5000, 'n'));
    });
    for (long long number : numbers)
        put(number, 1, kLadderTwinKeys[2]);
    runnerOf[1] = kLadderTwinKeys[2];
    change([](pelkMarket& market) {
        for (const char* key : {"11-0", "22-0"}) {
            pelkRunners& runner = market.runners[key];
            for (int i = 100; i < 140; ++i) {
                runner.backPrices[ladderTwinPriceAt(i)] = 10 + i;
                runner.layPrices[ladderTwinPriceAt(i + 40)] = 20 + i;
            }
        }
    });
    int step = 0;
    EXPECT_EQ(slots(poll(20, tops, false, "", ++step)), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(slots(poll(20, tops, true, "", ++step)).empty());

    // A build that throws between polls, on this thread.
    ovviews::ladderBuildThrows = true;
    std::string status;
    EXPECT_THROW(ovviews::getLadderPricesXML(markets[0], 20, "", tops, status, true),
                 std::runtime_error);
    ovviews::ladderBuildThrows = false;

    // The third slot's book moves: it alone, the empty one cut before it.
    change(
        [](pelkMarket& market) { market.runners["22-0"].backPrices[ladderTwinPriceAt(125)] = 1; });
    EXPECT_EQ(slots(poll(20, tops, true, "", ++step)), (std::vector<std::string>{"3"}));

    // The first runner's book empties: its two slots say so once, then
    // nothing.
    change([](pelkMarket& market) {
        market.runners["11-0"].backPrices.clear();
        market.runners["11-0"].layPrices.clear();
    });
    const std::string emptied = poll(20, tops, true, "", ++step);
    EXPECT_EQ(slots(emptied), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(slots(poll(20, tops, true, "", ++step)).empty());

    // Full after delta after full: every slot again, the empty runner's too.
    EXPECT_EQ(slots(poll(20, tops, false, "", ++step)), (std::vector<std::string>{"1", "2", "3"}));
    const std::string full = poll(20, tops, false, "", ++step);
    EXPECT_EQ(slots(full), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_NE(full.find(std::string(5000, 'n')), std::string::npos);
    EXPECT_TRUE(slots(poll(20, tops, true, "", ++step)).empty());
}

}  // namespace
