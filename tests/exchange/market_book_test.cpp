// Book records read from JSON: derived prices, the top-ten cut, book totals,
// dropped elements, skipped members, numbers sent as text, and the sample
// reply read whole.
#include "exchange/market_book.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/files.h"

namespace {

// Parses `json` (an object) and reads it into `record`; the read flag.
template <typename Record>
bool readInto(const std::string& json, Record& record)
{
    pelkXMLDoc doc;
    // EXPECT and not ASSERT, because ASSERT can only return from a void function and this one
    // returns the read flag. A bad text is reported together with the JSON that caused it.
    EXPECT_TRUE(doc.parseJSONFromCString(json.c_str(), static_cast<long>(json.size()))) << json;
    pelkXMLNodeIterator members(doc);
    const bool read = record.fromJson(members);
    // The reader has to use up its whole object, unknown members included, even when it returns
    // false. Each read made through this helper checks that.
    EXPECT_TRUE(members.end());
    return read;
}

// `ex` is pasted in as raw JSON, so it must be a complete value, while `status` is put between
// quotes without escaping. "{}" gives {"selectionId":7,"status":"ACTIVE","ex":{}}.
std::string runnerWithEx(const std::string& ex, const std::string& status = "ACTIVE")
{
    return R"({"selectionId":7,"status":")" + status + R"(","ex":)" + ex + "}";
}

// std::to_string writes six decimals, so {{2.0, 10}} becomes
// [{"price":2.000000,"size":10.000000}]. A price that needs more digits must be written out by
// hand, as the book totals test does with 3.3333333333333335.
std::string priceSizes(std::initializer_list<std::pair<double, double>> entries)
{
    std::string text = "[";
    for (const auto& [price, size] : entries) {
        // The text starts as "[", so a length above 1 means an element is already there and needs
        // a comma after it. An empty list gives "[]".
        if (text.size() > 1)
            text += ',';
        text += "{\"price\":" + std::to_string(price) + ",\"size\":" + std::to_string(size) + "}";
    }
    return text + "]";
}

}  // namespace

TEST(MarketBookRecords, RunnerCases)
{
    // One row of the table: the name labels failures, the JSON is read into a fresh runner, and
    // `check` inspects the result. An ASSERT inside `check` leaves only that lambda, so the later
    // rows still run.
    struct Case {
        const char* name;
        std::string json;
        std::function<void(const ngRunner&)> check;
    };
    const Case cases[] = {
        {"best prices and percentages",
         runnerWithEx(R"({"availableToBack":)" + priceSizes({{2.0, 10}, {1.99, 20}, {1.98, 30}})
                      + R"(,"availableToLay":)" + priceSizes({{2.02, 5}, {2.04, 6}}) + "}"),
         [](const ngRunner& r) {
             EXPECT_DOUBLE_EQ(r.ex.bestBackPrice, 2.0);
             // The percentage is 100 / price: 100 / 2.0 = 50 here, and 100 / 2.02 = 49.50495 on
             // the lay side.
             EXPECT_DOUBLE_EQ(r.ex.backBookPercentage, 50);
             EXPECT_DOUBLE_EQ(r.ex.bestLayPrice, 2.02);
             EXPECT_NEAR(r.ex.layBookPercentage, 49.50495, 1e-5);
             // With fewer than ten entries the sum takes them all: 10 + 20 + 30 = 60.
             EXPECT_DOUBLE_EQ(r.ex.backTop10Size, 60);
             EXPECT_DOUBLE_EQ(r.ex.layTop10Size, 11);
             EXPECT_EQ(r.ex.availableToBack.size(), 3u);
             EXPECT_TRUE(r.ex.read);
         }},
        {"best back is the highest wherever it stands",
         runnerWithEx(R"({"availableToBack":)" + priceSizes({{1.5, 1}, {3.0, 1}, {2.0, 1}}) + "}"),
         [](const ngRunner& r) { EXPECT_DOUBLE_EQ(r.ex.bestBackPrice, 3.0); }},
        {"no lay entries",
         runnerWithEx(R"({"availableToBack":)" + priceSizes({{4.0, 1}})
                      + R"(,"availableToLay":[]})"),
         [](const ngRunner& r) {
             // Once "ex" is read, an empty lay side gives a best price of 1001. The percentage
             // must still be 0 and not 100 / 1001, or each such runner would add about 0.1 to the
             // lay total.
             EXPECT_DOUBLE_EQ(r.ex.bestLayPrice, 1001);
             EXPECT_DOUBLE_EQ(r.ex.layBookPercentage, 0);
             EXPECT_TRUE(r.ex.availableToLay.empty());
         }},
        {"no ex at all", R"({"selectionId":7,"status":"ACTIVE"})",
         [](const ngRunner& r) {
             // Without an "ex" member both best prices are 0, not the 1001 of an empty lay side;
             // ex.read tells the two situations apart.
             EXPECT_DOUBLE_EQ(r.ex.bestBackPrice, 0);
             EXPECT_DOUBLE_EQ(r.ex.bestLayPrice, 0);
             EXPECT_FALSE(r.ex.read);
         }},
        {"top ten of twelve",
         runnerWithEx(R"({"availableToBack":)"
                      + priceSizes({{12, 1},
                                    {11, 2},
                                    {10, 3},
                                    {9, 4},
                                    {8, 5},
                                    {7, 6},
                                    {6, 7},
                                    {5, 8},
                                    {4, 9},
                                    {3, 10},
                                    {2, 100},
                                    {1.5, 1000}})
                      + R"(,"availableToLay":)"
                      + priceSizes({{13, 1},
                                    {14, 1},
                                    {15, 1},
                                    {16, 1},
                                    {17, 1},
                                    {18, 1},
                                    {19, 1},
                                    {20, 1},
                                    {21, 1},
                                    {22, 1},
                                    {23, 50},
                                    {24, 50}})
                      + "}"),
         [](const ngRunner& r) {
             // The cut applies to the size sums, not to the lists, which keep all twelve entries.
             // Back sizes 1 to 10 add up to 55, where counting every entry would give 1155; the
             // lay side gives 10 instead of 110.
             EXPECT_EQ(r.ex.availableToBack.size(), 12u);
             EXPECT_DOUBLE_EQ(r.ex.backTop10Size, 55);
             EXPECT_DOUBLE_EQ(r.ex.layTop10Size, 10);
         }},
        {"dropped elements are not counted",
         runnerWithEx(
             R"({"availableToBack":[{"price":3,"size":1},{},{"junk":1},{"price":2,"size":2}]})"),
         [](const ngRunner& r) {
             // An element with only unknown members still reads (it had a member).
             ASSERT_EQ(r.ex.availableToBack.size(), 3u);
             // Index 1 is the junk element, because the empty object before it was dropped. Its
             // size adds nothing either, so the sum is 1 + 0 + 2 = 3.
             EXPECT_DOUBLE_EQ(r.ex.availableToBack[1].price, 0);
             EXPECT_DOUBLE_EQ(r.ex.backTop10Size, 3);
             EXPECT_DOUBLE_EQ(r.ex.bestBackPrice, 3);
         }},
        {"empty orders", R"({"selectionId":7,"orders":[],"matches":[]})",
         [](const ngRunner& r) {
             EXPECT_TRUE(r.orders.empty());
             EXPECT_TRUE(r.matches.empty());
             EXPECT_TRUE(r.read);
         }},
        {"empty sp reads false, the runner true", R"({"selectionId":7,"sp":{}})",
         [](const ngRunner& r) {
             // The read flag belongs to each record separately: an empty nested object has no
             // members and reads false, while its parent had members and reads true.
             EXPECT_FALSE(r.sp.read);
             EXPECT_TRUE(r.read);
         }},
        {"unknown members skipped",
         R"({"selectionId":7,"colour":"red","nested":{"selectionId":9},"handicap":1.5})",
         [](const ngRunner& r) {
             // The 9 inside the unknown object must not reach the runner's own id, and "handicap",
             // which follows that object, must still be found. Skipping therefore has to step over
             // the whole nested value.
             EXPECT_EQ(r.selectionId, 7);
             EXPECT_DOUBLE_EQ(r.handicap, 1.5);
         }},
        {"names are case-sensitive", R"({"SelectionId":7,"selectionid":8})",
         [](const ngRunner& r) {
             EXPECT_EQ(r.selectionId, 0);
             // Neither name matches a field, yet the read succeeds: having a member is enough,
             // whether or not it is known.
             EXPECT_TRUE(r.read);
         }},
        {"numbers as text, text where a number belongs",
         R"({"selectionId":"123456789012","lastPriceTraded":"2.5","totalMatched":"lots","status":42})",
         [](const ngRunner& r) {
             // This id is above 4294967295, so both the field and the conversion from text need
             // more than 32 bits.
             EXPECT_EQ(r.selectionId, 123456789012);
             EXPECT_DOUBLE_EQ(r.lastPriceTraded, 2.5);
             // Text that is no number gives 0 without failing the read. The other way round, a
             // bare number sent for a text field is kept as its digits.
             EXPECT_DOUBLE_EQ(r.totalMatched, 0);
             EXPECT_EQ(r.status, "42");
         }},
        {"NaN and numbers past the range read 0",
         R"({"selectionId":7,"lastPriceTraded":"NaN","totalMatched":1e999,"sp":{"actualSP":"NaN","nearPrice":"Infinity"},)"
         R"("ex":{"availableToBack":[{"price":"NaN","size":"NaN"},{"price":2,"size":1e999}]}})",
         [](const ngRunner& r) {
             EXPECT_DOUBLE_EQ(r.lastPriceTraded, 0);
             // 1e999 is beyond the range of a double and would otherwise turn into infinity, which
             // would spread through every sum it enters.
             EXPECT_DOUBLE_EQ(r.totalMatched, 0);
             EXPECT_DOUBLE_EQ(r.sp.actualSP, 0);
             EXPECT_DOUBLE_EQ(r.sp.nearPrice, 0);
             // The NaN price counts as 0, so the second entry wins with 2. Both sizes are unusable
             // and also become 0, which leaves the top-ten sum at 0.
             EXPECT_DOUBLE_EQ(r.ex.bestBackPrice, 2);
             EXPECT_DOUBLE_EQ(r.ex.backTop10Size, 0);
         }},
        {"an object where a number belongs", R"({"selectionId":{"a":1},"handicap":[1,2]})",
         [](const ngRunner& r) {
             EXPECT_EQ(r.selectionId, 0);
             EXPECT_TRUE(r.read);
         }},
        {"orders and matches",
         R"({"selectionId":7,"orders":[{"betId":"1","side":"BACK","price":2.5,"size":4,"sizeMatched":1.5,)"
         R"("status":"EXECUTABLE","persistenceType":"LAPSE","placedDate":"2026-01-01T10:00:00.000Z"},)"
         R"({"betId":"2","side":"LAY"}],"matches":[{"betId":"1","matchId":"9","price":2.5,"size":1.5}]})",
         [](const ngRunner& r) {
             // ASSERT guards the indexing below. The second order has only two members, which is
             // enough for it to be kept.
             ASSERT_EQ(r.orders.size(), 2u);
             EXPECT_EQ(r.orders[0].betId, "1");
             EXPECT_EQ(r.orders[0].status, "EXECUTABLE");
             EXPECT_EQ(r.orders[0].persistenceType, "LAPSE");
             EXPECT_DOUBLE_EQ(r.orders[0].sizeMatched, 1.5);
             EXPECT_EQ(r.orders[0].placedDate, "2026-01-01T10:00:00.000Z");
             EXPECT_EQ(r.orders[1].side, "LAY");
             ASSERT_EQ(r.matches.size(), 1u);
             EXPECT_EQ(r.matches[0].matchId, "9");
             EXPECT_DOUBLE_EQ(r.matches[0].size, 1.5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new runner for each row, so no value from an earlier case can make a later check pass.
        ngRunner runner;
        readInto(c.json, runner);
        c.check(runner);
    }
}

TEST(MarketBookRecords, BookTotalsLeaveOutRunnersOutOfTheBook)
{
    const std::string runners[] = {
        runnerWithEx(
            R"({"availableToBack":[{"price":2,"size":1}],"availableToLay":[{"price":2.5,"size":1}]})"),
        runnerWithEx(R"({"availableToBack":[{"price":3.3333333333333335,"size":1}]})"),
        runnerWithEx(
            R"({"availableToBack":[{"price":4,"size":1}],"availableToLay":[{"price":5,"size":1}]})"),
        runnerWithEx(R"({"availableToBack":[{"price":1.5,"size":1}]})", "REMOVED"),
        runnerWithEx(R"({"availableToBack":[{"price":1.5,"size":1}]})", "REMOVED_VACANT"),
        runnerWithEx(R"({"availableToBack":[{"price":1.5,"size":1}]})", "HIDDEN"),
        // A lay price of 0 gives no finite percentage; it is left out.
        runnerWithEx(R"({"availableToLay":[{"price":0,"size":1}]})"),
        "{}",  // reads false: dropped
    };
    std::string json = R"({"marketId":"1.5","runners":[)";
    // The last element is recognised by its address, which works only because `r` is a reference
    // into the array. A copy would have another address and leave a trailing comma.
    for (const std::string& r : runners)
        json += r + (&r == &runners[std::size(runners) - 1] ? "" : ",");
    json += "]}";
    ngMarketBook book;
    ASSERT_TRUE(readInto(json, book));
    // Eight elements go in and only the empty one is dropped. Removed and hidden runners stay in
    // the list; they are left out of the totals alone.
    EXPECT_EQ(book.runners.size(), 7u);
    // 100/2 + 100/3.3333333333333335 + 100/4 = 50 + 30 + 25 = 105. Each runner out of the book, at
    // 1.5, would have added about 66.7.
    EXPECT_NEAR(book.backBookTotal, 105, 1e-9);
    EXPECT_NEAR(book.layBookTotal, 40 + 20, 1e-9);
}

TEST(MarketBookRecords, EmptyObjectsReadFalseAndRereadsStartAfresh)
{
    ngMarketBook book;
    EXPECT_FALSE(readInto("{}", book));
    ngStartingPrices sp;
    EXPECT_FALSE(readInto("{}", sp));

    // A book read again holds only what the second text gives.
    ASSERT_TRUE(readInto(
        R"({"marketId":"1.1","status":"OPEN","betDelay":5,"inplay":true,)"
        R"("runners":[{"selectionId":1,"ex":{"availableToBack":[{"price":2,"size":1}]}}]})",
        book));
    // The same object is read a second time on purpose: members absent from this text must fall
    // back to their defaults instead of keeping the first text's values.
    ASSERT_TRUE(readInto(R"({"marketId":"1.2"})", book));
    EXPECT_EQ(book.marketId, "1.2");
    EXPECT_EQ(book.status, "");
    EXPECT_EQ(book.betDelay, 0);
    EXPECT_FALSE(book.inplay);
    EXPECT_TRUE(book.runners.empty());
    EXPECT_DOUBLE_EQ(book.backBookTotal, 0);

    // A runner read again without "ex" keeps none of its old prices.
    ngRunner runner;
    ASSERT_TRUE(readInto(runnerWithEx(R"({"availableToBack":[{"price":2,"size":1}]})"), runner));
    ASSERT_TRUE(readInto(R"({"selectionId":3})", runner));
    // Clearing the exchange prices by themselves keeps these figures, so a reread of the runner
    // has to reset them as well.
    EXPECT_DOUBLE_EQ(runner.ex.bestBackPrice, 0);
    EXPECT_DOUBLE_EQ(runner.ex.backBookPercentage, 0);
    EXPECT_TRUE(runner.ex.availableToBack.empty());
}

TEST(MarketBookRecords, ClearsAndAppenders)
{
    ngRunner runner;
    // The appenders take ownership through a unique_ptr and ignore null, so the counts below
    // include only real records. A default-built record is still appended.
    runner.addOrder(nullptr);
    runner.addMatch(nullptr);
    auto order = std::make_unique<ngOrder>();
    order->betId = "42";
    runner.addOrder(std::move(order));
    runner.addMatch(std::make_unique<ngMatch>());
    runner.sp.addBackStakeTaken(std::make_unique<ngPriceSize>());
    runner.sp.addLayLiabilityTaken(nullptr);
    runner.ex.addAvailableToBack(std::make_unique<ngPriceSize>(ngPriceSize{true, 2, 3}));
    runner.ex.addAvailableToLay(nullptr);
    runner.ex.addTradedVolume(std::make_unique<ngPriceSize>());
    // Set by hand so that the two clears below have a known figure to keep or to reset.
    runner.ex.bestBackPrice = 2;
    ASSERT_EQ(runner.orders.size(), 1u);
    EXPECT_EQ(runner.orders[0].betId, "42");
    EXPECT_EQ(runner.matches.size(), 1u);
    EXPECT_EQ(runner.sp.backStakeTaken.size(), 1u);
    EXPECT_TRUE(runner.sp.layLiabilityTaken.empty());
    EXPECT_EQ(runner.ex.availableToBack.size(), 1u);
    EXPECT_TRUE(runner.ex.availableToLay.empty());

    // The exchange prices' own clear keeps the derived figures.
    runner.ex.clear();
    EXPECT_TRUE(runner.ex.availableToBack.empty());
    EXPECT_TRUE(runner.ex.tradedVolume.empty());
    EXPECT_DOUBLE_EQ(runner.ex.bestBackPrice, 2);

    runner.status = "ACTIVE";
    // Goes further than the clear of the exchange prices: the best back price, still 2 at this
    // point, returns to 0.
    runner.clear();
    EXPECT_TRUE(runner.orders.empty());
    EXPECT_TRUE(runner.status.empty());
    EXPECT_DOUBLE_EQ(runner.ex.bestBackPrice, 0);

    ngMarketBook book;
    book.addRunner(nullptr);
    book.addRunner(std::make_unique<ngRunner>());
    book.backBookTotal = 3;
    book.version = 9;
    EXPECT_EQ(book.runners.size(), 1u);
    book.clear();
    EXPECT_TRUE(book.runners.empty());
    EXPECT_DOUBLE_EQ(book.backBookTotal, 0);
    EXPECT_EQ(book.version, 0);
}

TEST(MarketBookRecords, SampleReplyReadWhole)
{
    namespace fs = std::filesystem;
    // The first parent_path drops the file name and the second the "exchange" directory, leaving
    // "tests". If the compiler was given a relative path, the test must run from the directory
    // that path starts in.
    const std::string path = (fs::path(__FILE__).parent_path().parent_path()
                              / "fixtures/api-ng-samples/list_market_book.json")
                                 .string();
    char* text = pelkReadFile(path.c_str());
    ASSERT_NE(text, nullptr) << path;
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(text, static_cast<long>(std::strlen(text))));
    // The buffer is released before anything is read from the document, so the parsed nodes must
    // not point into it.
    std::free(text);
    pelkXMLNode* result = doc.getRootNode()->find("result", false);
    ASSERT_TRUE(result->found());
    // The book sits under "result" and not at the root, so the iterator starts from that node;
    // fromJson only needs an iterator over the book's members.
    pelkXMLNodeIterator members(result);
    ngMarketBook book;
    ASSERT_TRUE(book.fromJson(members));

    EXPECT_EQ(book.marketId, "1.125875153");
    EXPECT_FALSE(book.isMarketDataDelayed);
    EXPECT_EQ(book.status, "SUSPENDED");
    EXPECT_EQ(book.betDelay, 1);
    EXPECT_TRUE(book.bspReconciled);
    EXPECT_TRUE(book.complete);
    EXPECT_TRUE(book.inplay);
    EXPECT_EQ(book.numberOfWinners, 1);
    EXPECT_EQ(book.numberOfRunners, 6);
    EXPECT_EQ(book.numberOfActiveRunners, 5);
    EXPECT_EQ(book.lastMatchTime, "2016-07-30T15:41:44.503Z");
    EXPECT_DOUBLE_EQ(book.totalMatched, 744286.88);
    EXPECT_DOUBLE_EQ(book.totalAvailable, 17183.93);
    EXPECT_TRUE(book.crossMatching);
    EXPECT_FALSE(book.runnersVoidable);
    EXPECT_EQ(book.version, 1384080720);

    // Stops here on a wrong count, since runners 0, 2 and 5 are indexed below. The six include the
    // removed runner, although only five are active.
    ASSERT_EQ(book.runners.size(), 6u);
    const ngRunner& first = book.runners[0];
    EXPECT_EQ(first.selectionId, 8665860);
    EXPECT_EQ(first.status, "ACTIVE");
    EXPECT_DOUBLE_EQ(first.adjustmentFactor, 36.043);
    EXPECT_DOUBLE_EQ(first.lastPriceTraded, 1000.0);
    EXPECT_DOUBLE_EQ(first.totalMatched, 315610.46);
    EXPECT_TRUE(first.sp.read);
    ASSERT_EQ(first.sp.backStakeTaken.size(), 1u);
    EXPECT_DOUBLE_EQ(first.sp.backStakeTaken[0].size, 4458.53);
    EXPECT_DOUBLE_EQ(first.sp.actualSP, 2.730112832627202);
    EXPECT_EQ(first.ex.availableToBack.size(), 37u);
    EXPECT_TRUE(first.ex.availableToLay.empty());
    EXPECT_EQ(first.ex.tradedVolume.size(), 215u);
    EXPECT_DOUBLE_EQ(first.ex.bestBackPrice, 21.0);
    EXPECT_DOUBLE_EQ(first.ex.bestLayPrice, 1001);
    // Only ten of the 37 back entries count towards this sum. It is compared with a tolerance
    // because adding decimal fractions leaves rounding errors.
    EXPECT_NEAR(first.ex.backTop10Size, 170.99, 1e-9);
    ASSERT_EQ(first.orders.size(), 5u);
    EXPECT_EQ(first.orders[0].betId, "71954646636");
    EXPECT_EQ(first.orders[0].orderType, "LIMIT");
    EXPECT_EQ(first.orders[0].status, "EXECUTION_COMPLETE");
    EXPECT_DOUBLE_EQ(first.orders[0].avgPriceMatched, 1.53);
    ASSERT_EQ(first.matches.size(), 6u);
    EXPECT_EQ(first.matches[0].matchId, "85242563625");
    EXPECT_EQ(first.matches[0].matchDate, "2016-07-30T15:41:29.000Z");

    EXPECT_DOUBLE_EQ(book.runners[2].ex.bestBackPrice, 0);
    EXPECT_DOUBLE_EQ(book.runners[2].ex.bestLayPrice, 1.14);
    const ngRunner& removed = book.runners[5];
    EXPECT_EQ(removed.status, "REMOVED");
    EXPECT_DOUBLE_EQ(removed.sp.actualSP, 0);  // sent as "NaN"
    EXPECT_EQ(removed.removalDate, "2016-07-29T21:22:38.000Z");

    // 100/21 + 100/1000 + 100/8.4 + 100/1000 on the back; 100/1.14 on the lay.
    EXPECT_NEAR(book.backBookTotal, 100 / 21.0 + 0.1 + 100 / 8.4 + 0.1, 1e-9);
    // Only runner 2's lay price contributes, about 87.72. The first runner's 1001 must add
    // nothing: 100 / 1001 would be far outside the tolerance.
    EXPECT_NEAR(book.layBookTotal, 100 / 1.14, 1e-9);
}
