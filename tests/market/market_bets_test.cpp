/*
 * Checks the bet store and the records in it: bet ids as text, the numbering of bets in progress,
 * finding or creating bets, matching an entry in progress to a bet, ownership on clear(), and
 * which bets may be displayed. The fixture installs a minimum stake of 2.0, which the small-stake
 * matching and the display rules depend on. Matching works on both sides: the found bet gets the
 * entry's number in toolLink, and the entry may take on the bet's id.
 */
#include "market/market_bets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "market/bet_id.h"
#include "market/market_services.h"

namespace {

constexpr double kMinimum = 2.0;

class BetStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pelkMarketServices::installExchange(nullptr, nullptr, [] { return kMinimum; });
    }
    // The installed exchange functions are static state that outlives the fixture, so they are
    // removed before another test runs.
    void TearDown() override { pelkMarketServices::uninstallAll(); }

    // The test framework builds a new fixture for each test, so every test starts with its own
    // store.
    marketBets store{1234, 1};
};

// Rows are filled by position, so the field order matters: {1, 0, 3.0, 5, 4, 77} is bet 1, a back
// at 3.0 for 5, status 4, linked to entry 77. The defaults describe a bet that can be matched, and
// a row spells out later fields only to break that.
struct BetSpec {
    long long id;
    int type;
    double price;
    double size;
    int status = 4;
    int toolLink = 0;
    std::string runner = "1-0";
    int locked = 0;
};

void fill(marketBets& store, const std::vector<BetSpec>& specs)
{
    for (const BetSpec& spec : specs) {
        // An id has one record, so two specs with the same id would end as one bet holding the
        // later values.
        pelkBet* bet = store.betCreate(spec.id);
        bet->betType = spec.type;
        bet->price = spec.price;
        bet->size = spec.size;
        bet->status = spec.status;
        bet->toolLink = spec.toolLink;
        bet->selectionId = spec.runner;
        bet->locked = spec.locked;
    }
}

}  // namespace

TEST(BetId, TextRoundTrips)
{
    // The text is the id's eight bytes in hex, lowest byte first: 123456789012 is 0x1CBE991A14,
    // which gives 14 1A 99 BE 1C and three zero bytes. Short text counts as if its missing high
    // bytes were zero.
    const struct {
        long long id;
        const char* text;
    } cases[] = {
        {123456789012LL, "141A99BE1C000000"},
        {1, "0100000000000000"},
        {0, "0000000000000000"},
        {-1, "FFFFFFFFFFFFFFFF"},
        {0x0102030405060708LL, "0807060504030201"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(betIdToString(c.id), c.text) << c.id;
        EXPECT_EQ(stringToBetId(c.text), c.id) << c.text;
    }
    EXPECT_EQ(stringToBetId("01"), 1);
    EXPECT_EQ(stringToBetId("141A99BE1C0000009999"), 123456789012LL);  // first 16 digits only
    EXPECT_EQ(stringToBetId(""), 0);

    pelkBet bet;
    EXPECT_EQ(bet.stringToBetId("0200000000000000"), 2);
    EXPECT_EQ(bet.betId, 2);
    EXPECT_EQ(bet.getKey(), "0200000000000000");
}

TEST(BetsInProgress, NumbersKeysAndCopies)
{
    // Numbers are process-wide: relative to the first, so the test holds
    // however many entries came before it (--gtest_repeat included).
    pelkBetsInProgress first(false);
    pelkBetsInProgress second(true);
    const int base = first.inProgressId;
    EXPECT_GE(base, 1);
    EXPECT_EQ(second.inProgressId, base + 1);
    EXPECT_EQ(first.marker, pelkBetsInProgress::kValidMarker);
    EXPECT_FALSE(first.ownedByStore);
    EXPECT_TRUE(second.ownedByStore);
    EXPECT_EQ(first.getKey(), "L0" + std::to_string(base));

    // Nine temporaries use up the numbers base + 2 to base + 10, which leaves base + 11 for the
    // next entry.
    for (int i = 0; i < 9; ++i)
        pelkBetsInProgress(false);
    pelkBetsInProgress twelfth(false);
    EXPECT_EQ(twelfth.inProgressId, base + 11);
    EXPECT_EQ(twelfth.getKey(), "L0" + std::to_string(base + 11));
    twelfth.betId = 123456789012LL;
    EXPECT_EQ(twelfth.getKey(), "141A99BE1C000000");

    // Assignment copies the number along with the bet id, so afterwards both entries carry the
    // same inProgressId.
    first = twelfth;
    EXPECT_EQ(first.inProgressId, base + 11);
    EXPECT_EQ(first.betId, 123456789012LL);
}

TEST(BetStore, LooseCompare)
{
    // Values match when their sizes without sign differ by no more than about 0.01, which is why
    // -2.0 matches 2.0.
    EXPECT_TRUE(looseCompare(2.0, 2.009));
    EXPECT_FALSE(looseCompare(2.0, 2.011));
    EXPECT_TRUE(looseCompare(-2.0, 2.0));
    EXPECT_TRUE(looseCompare(0, 0));
}

TEST_F(BetStoreTest, FindAndCreate)
{
    // Id 0 means no bet, so even a call that asks for creation gets null and adds no record.
    EXPECT_EQ(store.betFind(0, true), nullptr);
    EXPECT_TRUE(store.betsById.empty());
    EXPECT_EQ(store.betFind(7, false), nullptr);
    pelkBet* created = store.betFind(7, true);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->betId, 7);
    EXPECT_TRUE(created->returnedByGetMUBets);
    EXPECT_TRUE(created->refreshed);
    EXPECT_EQ(store.betFind(7, true), created);
    EXPECT_EQ(store.betCreate(7), created);  // never a second record for one id
    EXPECT_EQ(store.betsById.size(), 1u);
}

TEST_F(BetStoreTest, FindForABetInProgress)
{
    struct Case {
        const char* label;
        std::vector<BetSpec> bets;
        // the entry
        bool active;
        long long betId, expectedBetId, linkedBetId;
        int type;
        double price, size, requestedSize;
        // expected
        long long found;
        long long entryBetId;
        long long entryLinked;
        // 100 is expected only where the bet was reached by its known or expected id and stands at
        // the entry's price; a bet found by searching keeps 0.
        int foundApiCalls;
    };
    const std::vector<BetSpec> ladder = {
        {10, 0, 3.5, 5}, {11, 0, 3.2, 5}, {12, 0, 1000, 5},
        {13, 1, 2.5, 5}, {14, 1, 2.8, 5}, {15, 1, 1.01, 5},
    };
    // A linked id decides alone: if that bet is gone the result is null, though bet 1 would fit. A
    // missing expected bet also ends in null, but an unknown betId leads to a search, and the
    // entry's 9 becomes 1. The search wants the same runner, side and persistence, a fitting size,
    // no link to another entry, and a bet neither refused nor cancelled. An equal price wins;
    // otherwise the closest better one does, so a back at 3.0 takes 3.2 over 3.5, and a lay takes
    // 2.8 over 2.5.
    const Case cases[] = {
        {"inactive entry", {{1, 0, 3.0, 5}}, false, 1, 0, 0, 0, 3.0, 5, 5, 0, 1, 0, 0},
        {"linked bet", {{1, 0, 3.0, 5}}, true, 0, 0, 1, 0, 3.0, 5, 5, 1, 0, 1, 0},
        {"linked bet gone", {{1, 0, 3.0, 5}}, true, 0, 0, 2, 0, 3.0, 5, 5, 0, 0, 2, 0},
        {"known bet at the entry's price",
         {{1, 0, 3.0, 5}},
         true,
         1,
         0,
         0,
         0,
         3.0,
         5,
         5,
         1,
         1,
         1,
         100},
        {"known bet at another price", {{1, 0, 3.5, 5}}, true, 1, 0, 0, 0, 3.0, 5, 5, 1, 1, 1, 0},
        {"expected bet", {{1, 0, 3.0, 5}}, true, 0, 1, 0, 0, 3.0, 5, 5, 1, 1, 1, 100},
        {"expected bet missing", {{1, 0, 3.0, 5}}, true, 0, 2, 0, 0, 3.0, 5, 5, 0, 0, 0, 0},
        {"unknown bet id: search", {{1, 0, 3.0, 5}}, true, 9, 0, 0, 0, 3.0, 5, 5, 1, 1, 1, 0},
        {"same price is taken at once",
         {{1, 0, 3.5, 5}, {2, 0, 3.0, 5}},
         true,
         0,
         0,
         0,
         0,
         3.0,
         5,
         5,
         2,
         2,
         2,
         0},
        {"back: closest better price, never 1000", ladder, true, 0, 0, 0, 0, 3.0, 5, 5, 11, 11, 11,
         0},
        {"lay: closest better price, never 1.01", ladder, true, 0, 0, 0, 1, 3.0, 5, 5, 14, 14, 14,
         0},
        {"back: worse prices are no match",
         {{1, 0, 2.5, 5}},
         true,
         0,
         0,
         0,
         0,
         3.0,
         5,
         5,
         0,
         0,
         0,
         0},
        {"small stake: back at 1001", {{1, 0, 1001, 2}}, true, 0, 0, 0, 0, 3.0, 1, 1, 1, 1, 1, 0},
        {"small stake: lay at 1.0", {{1, 1, 1.0, 2}}, true, 0, 0, 0, 1, 3.0, 1, 1, 1, 1, 1, 0},
        {"size as requested", {{1, 0, 3.0, 1.5}}, true, 0, 0, 0, 0, 3.0, 2, 1.5, 1, 1, 1, 0},
        {"size loosely equal", {{1, 0, 3.0, 5.005}}, true, 0, 0, 0, 0, 3.0, 5, 5, 1, 1, 1, 0},
        {"other size", {{1, 0, 3.0, 6}}, true, 0, 0, 0, 0, 3.0, 5, 5, 0, 0, 0, 0},
        {"cancelled bet", {{1, 0, 3.0, 5, 2}}, true, 0, 0, 0, 0, 3.0, 5, 5, 0, 0, 0, 0},
        {"refused bet", {{1, 0, 3.0, 5, 1}}, true, 0, 0, 0, 0, 3.0, 5, 5, 0, 0, 0, 0},
        {"bet linked to another", {{1, 0, 3.0, 5, 4, 77}}, true, 0, 0, 0, 0, 3.0, 5, 5, 0, 0, 0, 0},
        {"other runner", {{1, 0, 3.0, 5, 4, 0, "2-0"}}, true, 0, 0, 0, 0, 3.0, 5, 5, 0, 0, 0, 0},
        {"other persistence",
         {{1, 0, 3.0, 5, 4, 0, "1-0", 1}},
         true,
         0,
         0,
         0,
         0,
         3.0,
         5,
         5,
         0,
         0,
         0,
         0},
        {"other side", {{1, 1, 3.0, 5}}, true, 0, 0, 0, 0, 3.0, 5, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The cases share one store, and fill() doesn't set apiCalls. Without clear(), bet 1 could
        // keep the 100 from an earlier case, and leftover bets could match.
        store.clear();
        fill(store, c.bets);
        pelkBetsInProgress entry(false);
        entry.active = c.active;
        entry.betId = c.betId;
        entry.expectedBetId = c.expectedBetId;
        entry.linkedBetId = c.linkedBetId;
        entry.selectionId = "1-0";
        entry.betType = c.type;
        entry.price = c.price;
        entry.size = c.size;
        entry.requestedSize = c.requestedSize;

        pelkBet* found = store.betFind(&entry);
        // 0 can stand for no match because no record ever has that id.
        EXPECT_EQ(found ? found->betId : 0, c.found) << c.label;
        EXPECT_EQ(entry.betId, c.entryBetId) << c.label;
        EXPECT_EQ(entry.linkedBetId, c.entryLinked) << c.label;
        if (found != nullptr) {
            // Each entry draws a new inProgressId, so this shows the link was made by this case's
            // call.
            EXPECT_EQ(found->toolLink, entry.inProgressId) << c.label;
            EXPECT_EQ(found->apiCalls, c.foundApiCalls) << c.label;
        }
    }
}

TEST_F(BetStoreTest, ClearDeletesOnlyStoreOwnedEntries)
{
    fill(store, {{1, 0, 3.0, 5}, {2, 1, 2.0, 5}});
    store.matchesByTime.emplace(100, 1);
    pelkBetsInProgress instructionOwned(false);
    store.addInProgress(new pelkBetsInProgress(true));
    // This entry lives on the stack, so deleting it would be an error; its false ownedByStore
    // tells clear() to drop only the pointer.
    store.addInProgress(&instructionOwned);
    store.clear();
    EXPECT_TRUE(store.betsById.empty());
    EXPECT_TRUE(store.inProgress.empty());
    EXPECT_TRUE(store.matchesByTime.empty());
    EXPECT_EQ(instructionOwned.marker, pelkBetsInProgress::kValidMarker);  // still alive
    // LeakSanitizer checks the store-owned entry was deleted.

    store.addInProgress(&instructionOwned);
    // The fixture's store outlives this local entry, so its address has to be out of the list
    // before the test body ends.
    store.removeInProgress(&instructionOwned);
    EXPECT_TRUE(store.inProgress.empty());
}

TEST_F(BetStoreTest, DisplayAllowancesAtTheLadderEnds)
{
    // Both counters are global and may hold allowances left by earlier tests, so they start from
    // zero here.
    gBetAtMax = 0;
    gBetAtMin = 0;
    pelkBet backAtTop;
    backAtTop.price = 1000;
    backAtTop.size = kMinimum;
    pelkBet secondAtTop = backAtTop;
    pelkBet layAtBottom;
    layAtBottom.betType = 1;
    layAtBottom.price = 1.01;
    layAtBottom.size = kMinimum;

    EXPECT_FALSE(backAtTop.isOK2Display());
    EXPECT_FALSE(layAtBottom.isOK2Display());

    ++gBetAtMax;  // one placement at 1000
    EXPECT_TRUE(backAtTop.isOK2Display());
    EXPECT_EQ(backAtTop.apiCalls, 100);
    EXPECT_EQ(gBetAtMax.load(), 0);
    // The first showing spent the allowance and set apiCalls to 100; that mark, not the counter
    // now at 0, keeps the bet shown. The second bet was copied before the mark was set, so it is
    // still refused.
    EXPECT_TRUE(backAtTop.isOK2Display());  // stays shown
    EXPECT_FALSE(secondAtTop.isOK2Display());
    EXPECT_FALSE(layAtBottom.isOK2Display());  // the other end has its own allowance

    ++gBetAtMin;
    EXPECT_TRUE(layAtBottom.isOK2Display());
    EXPECT_EQ(gBetAtMin.load(), 0);

    // Other bets: shown when linked or known to be the user's.
    pelkBet ordinary;
    ordinary.price = 3.0;
    ordinary.size = kMinimum;
    EXPECT_FALSE(ordinary.isOK2Display());
    ordinary.toolLink = 4;
    EXPECT_TRUE(ordinary.isOK2Display());
    pelkBet larger = backAtTop;
    // The copy brought along the 100 that backAtTop earned, which would have it shown whatever its
    // size.
    larger.apiCalls = 0;
    larger.size = 5;  // not the minimum stake: not an auxiliary bet
    EXPECT_FALSE(larger.isOK2Display());
    larger.apiCalls = 100;
    EXPECT_TRUE(larger.isOK2Display());
}
