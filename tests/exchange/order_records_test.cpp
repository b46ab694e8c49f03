// Order instruction texts, report keys and the execution-report readers.
#include <gtest/gtest.h>

#include <string>

#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "exchange/order_records.h"
#include "foundation/doc/doc_document.h"

namespace {

using ng = pelkBetfairNg;

// One row of the table below. The text is a std::string because it holds the result of the call in
// its row, already made when the table is built; expected is the literal it must equal, and name
// is printed when the two differ.
struct TextCase {
    const char* name;
    std::string text;
    const char* expected;
};

// The comparison is on exact text, so spacing, member order and the number of decimals are all
// part of what is checked. ReadSentPlaceInstruction is tested further down against texts from the
// same maker, so a change of layout concerns that reader too.
TEST(OrderRecords, InstructionTexts)
{
    // Sizes and prices are written with two decimals: 3.456 becomes 3.46 and 0.004 becomes 0.00.
    // The handicap is rounded the same way but printed with six, -1.256 as -1.260000, and is left
    // out when its flag is false. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the
    // id would come out changed if it passed through one. A size reduction of 0 gives an empty
    // text, while -1 is still written. Persistence 7 and side 5 fall back to LAPSE and BACK.
    const TextCase cases[] = {
        {"place", ng::makePlaceLimitOrder(123, 0, false, "BACK", 2, 3.5, "LAPSE"),
         R"({ "orderType": "LIMIT", "selectionId": 123, "side": "BACK", "limitOrder": { "size": 2.00, "price": 3.50, "persistenceType": "LAPSE" }})"},
        {"rounding and upper case",
         ng::makePlaceLimitOrder(7, 0, false, "lay", 3.456, 1000, "persist"),
         R"({ "orderType": "LIMIT", "selectionId": 7, "side": "LAY", "limitOrder": { "size": 3.46, "price": 1000.00, "persistenceType": "PERSIST" }})"},
        {"2.5 and 0.004", ng::makePlaceLimitOrder(9, 0, false, "BACK", 2.5, 0.004, "LAPSE"),
         R"({ "orderType": "LIMIT", "selectionId": 9, "side": "BACK", "limitOrder": { "size": 2.50, "price": 0.00, "persistenceType": "LAPSE" }})"},
        {"handicap", ng::makePlaceLimitOrder(9, -1.256, true, "BACK", 2, 2, "LAPSE"),
         R"({ "orderType": "LIMIT", "selectionId": 9, "handicap": -1.260000, "side": "BACK", "limitOrder": { "size": 2.00, "price": 2.00, "persistenceType": "LAPSE" }})"},
        {"64-bit selection",
         ng::makePlaceLimitOrder(9007199254740993LL, 0, false, "BACK", 2, 2, "LAPSE"),
         R"({ "orderType": "LIMIT", "selectionId": 9007199254740993, "side": "BACK", "limitOrder": { "size": 2.00, "price": 2.00, "persistenceType": "LAPSE" }})"},
        {"cancel", ng::makeCancelInstruction("301"), R"({ "betId": "301" })"},
        {"partial", ng::makeCancelPartialInstruction("301", 1.5),
         R"({ "betId": "301", "sizeReduction": 1.50 })"},
        {"partial of 0", ng::makeCancelPartialInstruction("301", 0), ""},
        {"partial of -1", ng::makeCancelPartialInstruction("301", -1),
         R"({ "betId": "301", "sizeReduction": -1.00 })"},
        {"reprice", ng::makeRepriceBet("301", 4.1), R"({ "betId": "301", "newPrice": 4.10 })"},
        {"persistence", ng::makeUpdatePersistenceBet("301", "market_on_close"),
         R"({ "betId": "301", "newPersistenceType": "MARKET_ON_CLOSE" })"},
        // A bet id is a JSON string: a quote in it cannot add members.
        {"quoted id", ng::makeCancelInstruction("1\", \"x\": \"2"),
         R"({ "betId": "1\", \"x\": \"2" })"},
        {"persistence 0", ng::persistenceAsString(0), "LAPSE"},
        {"persistence 1", ng::persistenceAsString(1), "PERSIST"},
        {"persistence 2", ng::persistenceAsString(2), "MARKET_ON_CLOSE"},
        {"persistence 7", ng::persistenceAsString(7), "LAPSE"},
        {"side 0", ng::sideAsString(0), "BACK"},
        {"side 1", ng::sideAsString(1), "LAY"},
        {"side 5", ng::sideAsString(5), "BACK"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.name;
}

// A reply text read into a place execution report.
void readPlace(Bet_PlaceExecutionReport& report, const std::string& json)
{
    // The document is local and gone on return, while the tests use the report afterwards, so the
    // report must keep copies of what it reads, not pointers into the parsed tree.
    pelkXMLDoc doc;
    // A failing ASSERT_TRUE leaves this helper only, which is why the helper returns void and
    // fills a parameter; the calling test goes on with the report as it was.
    ASSERT_TRUE(doc.parseJSONFromCString(json.c_str(), static_cast<long>(json.size())));
    report.fromJson(doc.getRootNode());
}

// What the JSON parse reads of a text: the reference the direct read of
// makePlaceLimitOrder's texts must match.
Bet_PlaceInstruction parsedInstruction(const std::string& text)
{
    Bet_PlaceInstruction read;
    pelkXMLDoc doc;
    // When the parse fails or yields no root, the instruction keeps its default values, and the
    // direct reader must then give those same defaults.
    if (doc.parseJSONFromCString(text.c_str(), static_cast<long>(text.size())) && doc.getRootNode())
        read.read(*doc.getRootNode());
    return read;
}

// Reads each text both ways and requires equal results, so the direct reader may be faster or
// stricter inside but can never change what an instruction means.
TEST(OrderRecords, SentInstructionReadsAsTheParseDoes)
{
    // The made texts cover rounding, a handicap, a negative selection and size, and numbers with
    // more digits than a double is sure to keep. Among the handwritten ones are "2." without
    // decimals, a text cut inside limitOrder and an empty text; for these the test fixes no
    // particular values, just agreement with the parse. The second entry is used again by index
    // after the loop, so new texts belong after it.
    const std::string texts[] = {
        ng::makePlaceLimitOrder(123, 0, false, "BACK", 2, 3.5, "LAPSE"),
        ng::makePlaceLimitOrder(7, 0, false, "lay", 3.456, 1000, "persist"),
        ng::makePlaceLimitOrder(9, -1.256, true, "BACK", 2, 2, "MARKET_ON_CLOSE"),
        ng::makePlaceLimitOrder(9007199254740993LL, 0, false, "BACK", 2, 2, "LAPSE"),
        ng::makePlaceLimitOrder(-5, 0, false, "BACK", -1, 0.004, "LAPSE"),
        ng::makePlaceLimitOrder(11, 0, false, "BACK", 1e17, 1e300, "LAPSE"),  // past 15 digits
        // Other texts take the parse: members reordered, spaced, escaped, cut.
        R"({"orderType":"LIMIT","selectionId":11,"side":"BACK","limitOrder":{"size":2,"price":3}})",
        R"({ "orderType": "LIMIT", "side": "LAY", "selectionId": 4, "limitOrder": { "size": 2.00, "price": 3.00, "persistenceType": "LAPSE" }})",
        R"({ "orderType": "LIMIT", "selectionId": 4, "side": "BACK", "limitOrder": { "size": 2.00, "price": 3.00, "persistenceType": "LAPSE" }})",
        R"({ "orderType": "LIMIT", "selectionId": 4, "side": "BACK", "limitOrder": { "size": 2., "price": 3.00, "persistenceType": "LAPSE" }})",
        R"({ "orderType": "LIMIT", "selectionId": 4, "side": "BACK", "limitOrder": { "size": 2.00)",
        "",
    };
    for (const std::string& text : texts) {
        const Bet_PlaceInstruction direct = ReadSentPlaceInstruction(text);
        const Bet_PlaceInstruction parsed = parsedInstruction(text);
        // asString prints numbers with seven significant digits, as in 2.000000e+00, so two
        // slightly different doubles could share one text. The handicap, size and price are
        // therefore compared again as exact values.
        EXPECT_EQ(direct.asString(), parsed.asString()) << text;
        EXPECT_EQ(direct.handicap, parsed.handicap) << text;
        EXPECT_EQ(direct.limitOrder.size, parsed.limitOrder.size) << text;
        EXPECT_EQ(direct.limitOrder.price, parsed.limitOrder.price) << text;
    }
    // Agreement alone would also hold if both readers read nothing, so one text is checked against
    // known values: "lay" and "persist" were put in upper case by the maker, and 3.456 was rounded
    // to 3.46.
    const Bet_PlaceInstruction lay = ReadSentPlaceInstruction(texts[1]);
    EXPECT_EQ(lay.selectionId, 7);
    EXPECT_EQ(lay.side, "LAY");
    // An exact comparison of doubles: the reader must arrive at the same double as the literal
    // 3.46, not just one near it.
    EXPECT_EQ(lay.limitOrder.size, 3.46);
    EXPECT_EQ(lay.limitOrder.persistenceType, "PERSIST");
}

TEST(OrderRecords, PlacementReportKeysAndMaps)
{
    // Three reports with different gaps: a complete one, one whose bet id is the text "null", and
    // a failure with no bet id and on-close orders in place of a limit order.
    Bet_PlaceExecutionReport report;
    readPlace(report, R"({"status":"PROCESSED_WITH_ERRORS","marketId":"1.5","customerRef":"c",
        "instructionReports":[
          {"status":"SUCCESS","betId":"301","placedDate":"2026-01-01T00:00:00.000Z",
           "averagePriceMatched":3.5,"sizeMatched":1,
           "instruction":{"orderType":"LIMIT","selectionId":123,"side":"BACK","handicap":0,
                          "limitOrder":{"size":2,"price":3.5,"persistenceType":"LAPSE"}}},
          {"status":"SUCCESS","betId":"null",
           "instruction":{"orderType":"LIMIT","selectionId":124,"side":"LAY",
                          "limitOrder":{"size":2,"price":3.5,"persistenceType":"LAPSE"}}},
          {"status":"FAILURE","errorCode":"INVALID_ODDS",
           "instruction":{"orderType":"LIMIT","selectionId":125,"side":"LAY",
                          "limitOnCloseOrder":{"liability":4,"price":2},
                          "marketOnCloseOrder":{"liability":5}}}]})");
    EXPECT_EQ(report.status, "PROCESSED_WITH_ERRORS");
    EXPECT_EQ(report.marketId, "1.5");
    EXPECT_EQ(report.customerRef, "c");
    // Fatal on a wrong count, because the pointers from at(0) and at(2) are dereferenced below;
    // at() gives null past the end, as at(3) shows.
    ASSERT_EQ(report.instructionReports.size(), 3u);

    // The key joins order type, selection and side, then size_price and persistence of the limit
    // order, then liability_price and liability of the two on-close orders. Members absent from
    // the reply count as zero, and the handicap of 0 in the reply leaves no trace in the key.
    const std::string golden =
        "LIMIT123BACKLimitOrder2.000000e+00_3.500000e+00LAPSELimitOnCloseOrder0.000000e+00_0."
        "000000e+00MarketOnCloseOrder0.000000e+00";
    EXPECT_EQ(report.at(0)->asString(), golden);
    // Compares pointers, not contents: the maps lead to the very reports that at() returns.
    EXPECT_EQ(report.byKey().at(golden), report.at(0));
    EXPECT_EQ(report.at(0)->placedDate, "2026-01-01T00:00:00.000Z");
    EXPECT_EQ(report.at(0)->sizeMatched, 1);
    // With no limitOrder in the reply its numbers are zero and its persistence is empty, so the
    // next label follows directly. Liability 4 and price 2 read as 4_2, liability first.
    EXPECT_EQ(report.at(2)->asString(),
              "LIMIT125LAYLimitOrder0.000000e+00_0.000000e+00LimitOnCloseOrder4.000000e+00_2."
              "000000e+00MarketOnCloseOrder5.000000e+00");

    // By bet id: "301" and "null"; the failed report, without a bet id, by key only.
    EXPECT_EQ(report.byBetId().size(), 2u);
    EXPECT_EQ(report.reportFor("301"), report.at(0));
    // The text "null" is filed like any other bet id; it is not taken for a missing one.
    EXPECT_EQ(report.reportFor("null"), report.at(1));
    EXPECT_EQ(report.byKey().size(), 3u);
    EXPECT_EQ(report.byKey().at(report.at(2)->asString()), report.at(2));
    EXPECT_EQ(report.at(3), nullptr);

    // The instruction's "place" key is empty: no report is found by it.
    pelkBetTools tool;
    // Selection, stake and new price equal those of the first report, so the null result below
    // comes from the empty key and not from differing values.
    tool.mSelectionId = "123";
    tool.mStake = 2;
    tool.mUpdateNewPrice = 3.5;
    EXPECT_EQ(tool.asPlaceInstructionKey("place"), "");
    EXPECT_EQ(tool.asPlaceInstructionKey("cancel"), "");
    EXPECT_EQ(report.find(&tool, "place"), nullptr);
    EXPECT_EQ(report.find(nullptr, "place"), nullptr);
}

TEST(OrderRecords, ChangeKeyOfAnInstruction)
{
    // The "change" key takes its price from mUpdateNewPrice: 3.5 appears in it and the 9 in mPrice
    // does not.
    pelkBetTools tool;
    tool.mSelectionId = "123";
    tool.mStake = 2;
    tool.mUpdateNewPrice = 3.5;
    tool.mPrice = 9;  // not part of the key
    EXPECT_EQ(tool.asPlaceInstructionKey("change"),
              "LIMIT123BACKLIMIT_ORDER2.000000e+00_3.500000e+00LAPSELimitOnCloseOrder0.000000e+"
              "00_0.000000e+00MarketOnCloseOrder0.000000e+00");
    tool.mSide = 1;
    tool.mPersistence = 1;
    EXPECT_EQ(tool.asPlaceInstructionKey("change"),
              "LIMIT123LAYLIMIT_ORDER2.000000e+00_3.500000e+00PERSISTLimitOnCloseOrder0.000000e+"
              "00_0.000000e+00MarketOnCloseOrder0.000000e+00");
    // Values out of range are treated differently here than in the instruction texts: side 4
    // leaves the side out and persistence 9 reads as MARKET_ON_CLOSE, where sideAsString(5) gives
    // BACK and persistenceAsString(7) gives LAPSE. Sharing one conversion would change these keys.
    tool.mSide = 4;
    tool.mPersistence = 9;
    EXPECT_EQ(tool.asPlaceInstructionKey("change"),
              "LIMIT123LIMIT_ORDER2.000000e+00_3.500000e+00MARKET_ON_CLOSELimitOnCloseOrder0."
              "000000e+00_0.000000e+00MarketOnCloseOrder0.000000e+00");
}

// Takes any report type with a fromJson that accepts the root node; the cancel, replace and update
// reports below are read through it.
template <typename Report>
void readInto(Report& report, const std::string& json)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(json.c_str(), static_cast<long>(json.size())));
    report.fromJson(doc.getRootNode());
}

TEST(OrderRecords, CancelReplaceAndUpdateReports)
{
    Bet_CancelExecutionReport cancel;
    // Bet 301 has no sizeReduction, so it takes the 5 cancelled. Bet 303 gives its sizeCancelled
    // of 2 before the instruction, and the echoed reduction of 1 must still win, so the result may
    // not depend on member order. The fourth report has no instruction and so no bet id: four
    // reports, three entries by id.
    readInto(cancel, R"({"status":"SUCCESS","instructionReports":[
        {"status":"SUCCESS","instruction":{"betId":"301"},"sizeCancelled":5,"cancelledDate":"d"},
        {"status":"SUCCESS","instruction":{"betId":"302","sizeReduction":1.5},"sizeCancelled":1.5},
        {"status":"SUCCESS","sizeCancelled":2,"instruction":{"betId":"303","sizeReduction":1}},
        {"status":"FAILURE","errorCode":"BET_TAKEN_OR_LAPSED"}]})");
    ASSERT_EQ(cancel.instructionReports.size(), 4u);
    // A full cancel's echo has no reduction: it holds the size cancelled.
    EXPECT_EQ(cancel.reportFor("301")->instruction.sizeReduction, 5);
    EXPECT_EQ(cancel.reportFor("301")->cancelledDate, "d");
    EXPECT_EQ(cancel.reportFor("302")->instruction.sizeReduction, 1.5);
    EXPECT_EQ(cancel.reportFor("303")->instruction.sizeReduction, 1);  // the echo, read later
    EXPECT_EQ(cancel.byBetId().size(), 3u);                            // none without an id

    Bet_ReplaceExecutionReport replace;
    readInto(replace, R"({"status":"SUCCESS","instructionReports":[
        {"status":"SUCCESS",
         "cancelInstructionReport":{"status":"SUCCESS","instruction":{"betId":"301"},"sizeCancelled":2.5},
         "placeInstructionReport":{"status":"SUCCESS","betId":"310","averagePriceMatched":0,
            "sizeMatched":0,"instruction":{"selectionId":11,"side":"BACK",
            "limitOrder":{"size":2.5,"price":4.2,"persistenceType":"LAPSE"}}}}]})");
    // A replacement cancels one bet and places another, giving two ids. The lookup goes by the
    // cancelled bet, 301, which is the id the owner still knows; the new id, 310, is read from the
    // placement part.
    const Bet_ReplaceInstructionReport* moved = replace.reportFor("301");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->cancelInstructionReport.sizeCancelled, 2.5);
    EXPECT_EQ(moved->placeInstructionReport.betId, "310");
    EXPECT_EQ(moved->placeInstructionReport.instruction.limitOrder.price, 4.2);
    EXPECT_EQ(replace.reportFor("310"), nullptr);  // filed by the bet replaced

    Bet_UpdateExecutionReport update;
    // Here instructionReports is a single object instead of an array and must still give one
    // report. The batch's FAILURE and the instruction's SUCCESS are read separately, neither
    // overriding the other.
    readInto(update, R"({"status":"FAILURE","errorCode":"E","instructionReports":
        {"status":"SUCCESS","instruction":{"betId":"301","newPersistenceType":"PERSIST"}}})");
    EXPECT_TRUE(update.failed());
    EXPECT_EQ(update.errorCode, "E");
    ASSERT_NE(update.reportFor("301"), nullptr);
    EXPECT_EQ(update.reportFor("301")->instruction.newPersistenceType, "PERSIST");

    // Nothing to read: no root, empty texts and no reports.
    Bet_UpdateExecutionReport none;
    // A null root is accepted and leaves the report empty. Neither failed() nor timedOut() is then
    // set, so both being false does not prove that a reply was read.
    none.fromJson(nullptr);
    EXPECT_TRUE(none.instructionReports.empty());
    EXPECT_FALSE(none.failed() || none.timedOut());
}

TEST(OrderRecords, BatchListsTakeOnlyWhatCanBeSent)
{
    pelkBetTools a, b;
    BetOrdersLists lists;
    // The last argument says whether a bet id is required. A placement passes 0 and false, and its
    // id is stored as an empty string.
    EXPECT_TRUE(lists.add(&a, "{a}", 0, false));
    EXPECT_FALSE(lists.add(nullptr, "{x}", 0, false));
    // An empty text is what makeCancelPartialInstruction returns for a reduction of 0, so such a
    // cancellation never enters a batch.
    EXPECT_FALSE(lists.add(&a, "", 0, false));
    EXPECT_FALSE(lists.add(&b, "{b}", 0, true));  // no bet id
    EXPECT_TRUE(lists.add(&b, "{b}", 301, true));
    EXPECT_TRUE(lists.add(&a, "{a2}", 302, true));
    // Of six calls three are accepted, and the refused ones leave nothing behind. The tools list
    // names an owner once, in order of first use, while owners and betIds keep one entry per
    // instruction in matching positions, so &a stands in owners twice.
    EXPECT_EQ(lists.tools, (std::vector<pelkBetTools*>{&a, &b}));
    EXPECT_EQ(lists.owners, (std::vector<pelkBetTools*>{&a, &b, &a}));
    EXPECT_EQ(lists.betIds, (std::vector<std::string>{"", "301", "302"}));
    const BetOrdersStruct batch = lists.batch("cancel");
    // The batch points at the instructions inside the lists and does not copy them, so the lists
    // must outlive it.
    EXPECT_EQ(batch.instructions, &lists.instructions);
    EXPECT_EQ(batch.operation, "cancel");
    // Zero is also the value before anything is sent, so the result says something only after the
    // batch has run.
    EXPECT_EQ(batch.result, 0);
}

}  // namespace
