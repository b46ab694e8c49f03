// A market's three runner orders as the real writers leave them, against
// std::map<int, std::string>, the store they replaced: random runs of book
// copies (runners unknown, repeated, suspended and empty books, books that
// shrink and grow), catalogue loads (first and later), price texts with
// positions in any order (negative, repeated, the int limits) and display
// orders filled afresh must leave each order as the map would hold it, and
// compare the book's order with the catalogue's as maps compare.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "exchange/betfair_ng.h"
#include "exchange/market_book.h"
#include "foundation/conversions.h"
#include "foundation/doc/doc_document.h"
#include "market/event.h"
#include "market/market.h"
#include "views/runners.h"

namespace {

using OrderMap = std::map<int, std::string>;

::testing::AssertionResult sameOrder(const char* name, const OVRunnerOrder& order,
                                     const OrderMap& reference)
{
    // Copied into vectors of pairs, both sides meet one comparison that checks positions, keys and
    // iteration order together. The map yields rising positions, so the runner order has to be
    // walked that way too.
    std::vector<std::pair<int, std::string>> got(order.begin(), order.end());
    std::vector<std::pair<int, std::string>> expected(reference.begin(), reference.end());
    if (got == expected)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << name << ": got";
    for (const auto& [position, key] : got)
        failure << " " << position << "->" << key;
    failure << "; the map holds";
    for (const auto& [position, key] : expected)
        failure << " " << position << "->" << key;
    return failure;
}

// Each writer helper runs the real code on the market and then applies the expected effect to the
// reference maps, and sameOrders() compares the two. A change to how a writer fills an order must
// be matched in its helper here.
class RunnerOrderPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int id = 11; id <= 16; ++id)
            addRunner(id);
    }

    void addRunner(int id)
    {
        const std::string key = std::to_string(id) + "-0";
        market.runners[key].set_selectionId(key);
    }

    // A book listing `ids` in order; the unknown ones are passed over.
    void copyBook(const std::vector<int>& ids, bool suspended)
    {
        // Repeated ids go in as separate runners, so the same key may stand at several positions:
        // ids {11, 11} are expected as 0->11-0 and 1->11-0.
        ngMarketBook book;
        book.marketId = "1.777003";
        book.status = suspended ? "SUSPENDED" : "OPEN";
        book.numberOfWinners = 1;
        for (const int id : ids) {
            ngRunner runner;
            runner.selectionId = id;
            runner.status = "ACTIVE";
            book.runners.push_back(std::move(runner));
        }
        pelkBetfairNg::copyMarketBook(market, book, true);

        // The reference is emptied even for a suspended book, which then puts nothing back.
        catalogue.clear();
        if (!suspended) {
            int position = 0;
            for (const int id : ids) {
                const std::string key = std::to_string(id) + "-0";
                if (market.runners.contains(key))
                    catalogue[position] = key;
                // The position advances past unknown runners as well, which leaves gaps: with 20
                // unknown, {11, 20, 12} gives 0->11-0 and 2->12-0.
                ++position;
            }
        }
        // A book that places no runner (empty, suspended or all unknown) leaves the book's order
        // as the last filling one made it.
        if (!catalogue.empty())
            book_ = catalogue;
    }

    // A catalogue entry listing `ids` with distinct, rising sort priorities.
    void loadCatalogue(const std::vector<int>& ids)
    {
        std::string text = R"([{"marketId":"1.777003","runners":[)";
        int priority = 0;
        for (const int id : ids) {
            // Here priority still counts the runners already written, so the first gets no comma.
            // Ids {14, 12} come out with priorities 1 and 2.
            if (priority != 0)
                text += ",";
            text += R"({"selectionId":)" + std::to_string(id) + R"(,"runnerName":"R)"
                    + std::to_string(id) + R"(","sortPriority":)" + std::to_string(++priority)
                    + "}";
        }
        text += "]}]";
        pelkXMLDoc doc;
        doc.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
        pelkEvent entry;
        ASSERT_TRUE(entry.fromJSON(doc.getRootNode()->find("anon", false), false)) << text;
        // Read before the loop, because the loop's first insert would make the reference
        // non-empty. A later catalogue is expected to leave an existing order alone.
        const bool first = catalogue.empty();
        int position = 0;
        // Positions follow the parsed entry's selections rather than `ids`, so the reference
        // starts from the same list that applyCatalogue is given.
        for (const auto& selection : entry.getSelections()) {
            const std::string key = std::to_string(selection->selectionId) + "-0";
            if (first)
                catalogue[position] = key;
            ++position;
        }
        market.lock();
        pelkBetfairNg::applyCatalogue(market, entry);
        market.unlock();
    }

    // A price text of runner records `{id, position text}`.
    void readPriceText(const std::vector<std::pair<int, std::string>>& records)
    {
        std::string text = "777003~0~";
        catalogue.clear();
        for (const auto& [id, position] : records) {
            text += ":" + std::to_string(id) + "~" + position + "~1~2~0~1~false~0~0~0~0";
            const std::string key = std::to_string(id) + "-0";
            // Odd texts such as "x" land wherever AsInt puts them, and a later record replaces an
            // earlier one at the same position: {11, "3"}, {12, "3"} leaves 3->12-0.
            if (market.runners.contains(key))
                catalogue[AsInt(position)] = key;
        }
        market.compressedPrices.setSource(text.data(), true);
        ASSERT_EQ(market.parsePrices(), 0);
        if (!catalogue.empty())
            book_ = catalogue;
    }

    void refillDisplay()
    {
        market.lock();
        market.displayOrder.clear();
        fillDisplayOrder(market);
        market.unlock();
        display.clear();
        // The display order is expected to copy the catalogue's positions, gaps included. Without
        // a catalogue order the runners are numbered from 0 in the key order of the runner map.
        if (!catalogue.empty()) {
            display = catalogue;
        } else {
            int index = 0;
            for (const auto& [key, runner] : market.runners)
                display[index++] = key;
        }
    }

    ::testing::AssertionResult sameOrders()
    {
        // All three results are built before the loop starts, and the first failure in this list
        // is the one reported.
        for (const auto& result : {sameOrder("catalogue", market.catalogueOrder, catalogue),
                                   sameOrder("book", market.bookOrder, book_),
                                   sameOrder("display", market.displayOrder, display)})
            if (!result)
                return result;
        // The contents are known to match by now, so this tests the orders' own operator==. After
        // a suspended book following a filled one, the catalogue is empty while the book's order
        // is kept, and both sides must say "different".
        if ((market.bookOrder == market.catalogueOrder) != (book_ == catalogue))
            return ::testing::AssertionFailure() << "the orders compare otherwise than the maps";
        return ::testing::AssertionSuccess();
    }

    // The number is repeated in the book's marketId, the catalogue JSON and the price text, so
    // keep them the same.
    pelkMarket market{777003, 1};
    OrderMap catalogue;
    // Last non-empty order written by a book copy or a price text; catalogue loads do not touch
    // it.
    OrderMap book_;
    OrderMap display;
};

}  // namespace

// Sixty seeds of eighty steps each run one random writer per step and compare after it, so a
// mismatch is pinned to the step that caused it. The trace names the seed and step, and the fixed
// seeds make a failure repeatable.
TEST_F(RunnerOrderPaths, RandomWritersLeaveWhatTheMapWould)
{
    // The draw below uses pick(9), so its bound must change with the number of entries here.
    const std::vector<std::string> oddPositions = {
        "-1", "-7", "2147483647", "-2147483648", "0", "1000", "3", "x", "",
    };
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
        // Only the orders and their references start afresh for a seed. The market's runners stay,
        // so ids added under an earlier seed are still known; the helpers ask market.runners for
        // that reason.
        market.catalogueOrder.clear();
        market.bookOrder.clear();
        market.displayOrder.clear();
        catalogue.clear();
        book_.clear();
        display.clear();
        for (int step = 0; step < 80; ++step) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
            // Ids 11..24: the market knows 11..16 and those a catalogue added.
            std::vector<int> ids(pick(12));
            // The list holds 0 to 11 ids drawn from 14 values, so empty lists and repeats both
            // occur.
            for (int& id : ids)
                id = 11 + static_cast<int>(pick(14));
            switch (pick(5)) {
            case 0: copyBook(ids, pick(5) == 0); break;
            case 1: copyBook({}, false); break;  // a book shrunk to nothing
            case 2: loadCatalogue(ids); break;
            case 3: {
                std::vector<std::pair<int, std::string>> records;
                // Counts down only when no odd position is drawn: four ids give 3, 2, 1, 0, and
                // with an odd second one 3, odd, 2, 1. The records thus mostly arrive with falling
                // positions.
                int descending = static_cast<int>(ids.size());
                for (const int id : ids)
                    records.emplace_back(id, pick(3) == 0 ? oddPositions[pick(9)]
                                                          : std::to_string(--descending));
                readPriceText(records);
                break;
            }
            default: refillDisplay(); break;
            }
            // A failed ASSERT inside a helper returns from that helper alone, so the test has to
            // stop here itself.
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(sameOrders());
        }
    }
}
