// The test exchange's order operations as the client meets them: matching
// at placement and by "fill", refusals, cancel, replace and update,
// lapsing, "TIMEOUT" and lost replies, current orders in pages and
// settlement into cleared orders.
#include "tests/exchange/exchange_api_fixture.h"

namespace {

// Sends order requests to a test exchange holding one two-runner market and compares the replies
// with the state the exchange keeps. Each test starts from the freshly loaded market, may switch
// options or plant faults through the control calls, and then places bets through the API. Results
// are read back from three sides: the reply itself, the market book and the exchange's own list of
// bets and operations. Tests that turn matching off do so before placing, so that bets fill only
// by explicit "fill" calls.
constexpr const char* kMarket = "1.500";

// Fixture that loads the market and wraps the requests the tests repeat. Paths into the JSON count
// array elements from 1, so runner 11 is runners[1] and runner 12 is runners[2].
class Orders : public ExchangeApi {
protected:
    void SetUp() override
    {
        ExchangeApi::SetUp();
        // Runner 11 offers 5 at 3.0 and 10 at 2.9 to backers and 7 at 3.1 and
        // 9 at 3.2 to layers; runner 12 has an empty ladder.
        ASSERT_NE(
            exchange
                .markets(
                    std::string("{\"load\":[{\"marketId\":\"") + kMarket
                    + "\",\"book\":{\"runners\":[{\"selectionId\":11,\"ex\":{\"availableToBack\":"
                      "[{\"price\":3.0,\"size\":5},{\"price\":2.9,\"size\":10}],\"availableToLay\":"
                      "[{\"price\":3.1,\"size\":7},{\"price\":3.2,\"size\":9}]}},"
                      "{\"selectionId\":12}]}}]}")
                .find(kMarket),
            std::string::npos);
    }

    // Places one bet; its id, or "" when it was refused.
    std::string place(long selection, const std::string& side, double size, double price,
                      const std::string& persistence = "LAPSE")
    {
        // The request goes through the API and not the control port, so it is subject to the
        // faults and options a test has set.
        Json report(
            answer("placeOrders", placement(kMarket, selection, side, size, price, persistence)));
        return report("//instructionReports/betId");
    }

    Json book()
    {
        // Each call fetches a new snapshot; one taken earlier does not show later fills or moves,
        // which lets a test compare before and after.
        return Json(answer("listMarketBook", bookRequest(std::string("\"") + kMarket + "\"")));
    }

    std::string orderOf(Json& json, int runner, const std::string& member, int order = 1)
    {
        // The order index is the bet's place among this runner's orders, oldest first, and not its
        // place in the whole market.
        return json("anon/runners[" + std::to_string(runner) + "]/orders[" + std::to_string(order)
                    + "]/" + member);
    }

    // A member of a bet as the exchange holds it; "" when it holds no such bet.
    std::string heldMember(const std::string& bet, const std::string& member)
    {
        Json held(exchange.orders(""));
        // The list carries no length here, so the scan goes on until the first index that does not
        // exist.
        for (int n = 1; held.has("orders[" + std::to_string(n) + "]"); ++n) {
            const std::string order = "orders[" + std::to_string(n) + "]/";
            if (held(order + "betId") == bet)
                return held(order + member);
        }
        return "";
    }

    std::string instructions(const std::string& list)
    {
        // The argument is the inside of the array: one instruction object, or several joined by
        // commas. The brackets are added here.
        return std::string("{\"marketId\":\"") + kMarket + "\",\"instructions\":[" + list + "]}";
    }
};

}  // namespace

TEST_F(Orders, APlacementCrossingTheLadderFillsAtTheLevelsPrices)
{
    Json placed(answer("placeOrders", placement(kMarket, 11, "BACK", 8, 2.9)));
    EXPECT_EQ(placed("status"), "SUCCESS");
    EXPECT_EQ(placed("marketId"), kMarket);
    const std::string bet = placed("instructionReports/betId");
    EXPECT_EQ(placed("instructionReports/sizeMatched"), "8.0");
    // 5 at 3.0 and 3 at 2.9 come to 15 + 8.7 = 23.7, and 23.7 / 8 = 2.9625.
    EXPECT_EQ(placed("instructionReports/averagePriceMatched"), "2.9625");
    EXPECT_EQ(placed("instructionReports/instruction/limitOrder/price"),
              "2.9");  // the instruction echoed

    Json after = book();
    EXPECT_EQ(orderOf(after, 1, "betId"), bet);
    EXPECT_EQ(orderOf(after, 1, "status"), "EXECUTION_COMPLETE");
    EXPECT_EQ(orderOf(after, 1, "sizeRemaining"), "0.0");
    // Best level first, each fill one match at its level's price.
    EXPECT_EQ(after.count("anon/runners[1]", "matches"), 2);
    EXPECT_EQ(after("anon/runners[1]/matches[1]/price"), "3.0");
    EXPECT_EQ(after("anon/runners[1]/matches[1]/size"), "5.0");
    EXPECT_EQ(after("anon/runners[1]/matches[2]/price"), "2.9");
    EXPECT_EQ(after("anon/runners[1]/matches[2]/size"), "3.0");
    EXPECT_NE(after("anon/runners[1]/matches[1]/matchId"),
              after("anon/runners[1]/matches[2]/matchId"));
    // The levels lose what was taken and the traded volume gains it.
    EXPECT_EQ(after.count("anon/runners[1]/ex", "availableToBack"), 1);
    // The 3.0 level is used up and gone, so the first level is now 2.9 with 10 - 3 = 7.
    EXPECT_EQ(after("anon/runners[1]/ex/availableToBack/size"), "7.0");
    // Traded volume is ordered by rising price, not by time: 2.9 comes first although 3.0 was
    // matched before it.
    EXPECT_EQ(after("anon/runners[1]/ex/tradedVolume[1]/price"), "2.9");
    EXPECT_EQ(after("anon/runners[1]/ex/tradedVolume[2]/size"), "5.0");
    EXPECT_EQ(after("anon/runners[1]/lastPriceTraded"), "2.9");
    EXPECT_EQ(after("anon/totalMatched"), "8.0");

    // A lay below the lay side's best price does not cross and stays executable;
    // one at 3.2 takes 3.1 and then 3.2. Bet ids rise.
    const std::string resting = place(11, "LAY", 4, 3.0);
    const std::string crossing = place(11, "LAY", 10, 3.2);
    // Ids are compared as numbers, since as text "10" would sort before "9".
    EXPECT_GT(std::stoll(resting), std::stoll(bet));
    EXPECT_GT(std::stoll(crossing), std::stoll(resting));
    Json last = book();
    EXPECT_EQ(orderOf(last, 1, "status", 2), "EXECUTABLE");
    EXPECT_EQ(orderOf(last, 1, "sizeMatched", 2), "0.0");
    // 7 at 3.1 and 3 at 3.2 come to 21.7 + 9.6 = 31.3 over 10. The order index is 3 because the
    // back and the resting lay came first.
    EXPECT_EQ(orderOf(last, 1, "avgPriceMatched", 3), "3.13");
    EXPECT_EQ(last("anon/runners[1]/ex/availableToLay/price"), "3.2");
    // The 3.1 level is exhausted, and 3 of the 9 at 3.2 were taken.
    EXPECT_EQ(last("anon/runners[1]/ex/availableToLay/size"), "6.0");
}

TEST_F(Orders, WithMatchingOffABetWaitsForItsFills)
{
    EXPECT_NE(exchange.options("{\"matching\":false}").find("\"matching\": false"),
              std::string::npos);
    // At 2.9 this bet would cross both back levels of the ladder, so its staying unmatched shows
    // that the option took hold.
    const std::string bet = place(11, "BACK", 10, 2.9);
    Json before = book();
    EXPECT_EQ(orderOf(before, 1, "status"), "EXECUTABLE");
    EXPECT_EQ(before("anon/runners[1]/ex/availableToBack[1]/size"), "5.0");  // the ladder untouched

    exchange.fill("{\"betId\":\"" + bet + "\",\"size\":4,\"price\":3.0}");
    // A fill larger than the remainder is cut down to it: 10 - 4 leaves 6 of the 100 asked for.
    exchange.fill("{\"betId\":\"" + bet + "\",\"size\":100}");  // the rest, at the bet's price
    Json after = book();
    EXPECT_EQ(orderOf(after, 1, "status"), "EXECUTION_COMPLETE");
    EXPECT_EQ(orderOf(after, 1, "sizeMatched"), "10.0");
    EXPECT_EQ(after("anon/runners[1]/matches[2]/size"), "6.0");
    EXPECT_EQ(after("anon/runners[1]/matches[2]/price"), "2.9");
    // Clients can tell from the version that the book changed, so fills made through the control
    // port must move it too.
    EXPECT_NE(after("anon/version"), before("anon/version"));
    // A bet with nothing left, or none at all, takes no fill.
    EXPECT_NE(exchange.fill("{\"betId\":\"" + bet + "\",\"size\":1}").find("nothing left"),
              std::string::npos);
    EXPECT_NE(exchange.fill("{\"betId\":\"1\",\"size\":1}").find("\"error\""), std::string::npos);
    // Nor one whose market is gone; the bet keeps what it had.
    const std::string orphan = place(12, "LAY", 3, 2.0);
    // "remove" takes an array. The bare string is refused, and the call after it is the one that
    // unloads the market.
    EXPECT_NE(exchange.markets("{\"remove\":\"1.500\"}").find("\"error\""), std::string::npos);
    exchange.markets(std::string("{\"remove\":[\"") + kMarket + "\"]}");
    EXPECT_NE(exchange.fill("{\"betId\":\"" + orphan + "\",\"size\":1}").find("no longer loaded"),
              std::string::npos);
    // The bet outlives its market and can still be looked up by id. An untouched 3.0 remaining
    // shows the refused fill left no trace.
    Json current(answer("listCurrentOrders", "{\"betIds\":[\"" + orphan + "\"]}"));
    EXPECT_EQ(current("currentOrders/sizeMatched"), "0.0");
    EXPECT_EQ(current("currentOrders/sizeRemaining"), "3.0");
}

TEST_F(Orders, RefusedInstructionsAndMarkets)
{
    // The first case stakes 1.99, just under this minimum. The others stake exactly 2, so that
    // each is refused for its own reason and not for its size.
    exchange.options("{\"min_stake\":2}");
    struct Case {
        const char* instruction;
        const char* errorCode;
    } cases[] = {
        {"{\"selectionId\":11,\"side\":\"BACK\",\"limitOrder\":{\"size\":1.99,\"price\":5,"
         "\"persistenceType\":\"LAPSE\"}}",
         "INVALID_BET_SIZE"},
        {"{\"selectionId\":99,\"side\":\"BACK\",\"limitOrder\":{\"size\":2,\"price\":5,"
         "\"persistenceType\":\"LAPSE\"}}",
         "INVALID_RUNNER"},
        {"{\"selectionId\":11,\"side\":\"BACK\",\"limitOrder\":{\"size\":2,\"price\":1000.5,"
         "\"persistenceType\":\"LAPSE\"}}",
         "INVALID_ODDS"},
        {"{\"selectionId\":11,\"side\":\"BACK\",\"limitOrder\":{\"size\":2,\"price\":5,"
         "\"persistenceType\":\"SOMETIMES\"}}",
         "INVALID_PERSISTENCE_TYPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instruction);
        Json report(answer("placeOrders", instructions(c.instruction)));
        // Every instruction of the request failed, as there is just one, so the request as a whole
        // is a FAILURE and not PROCESSED_WITH_ERRORS.
        EXPECT_EQ(report("status"), "FAILURE");
        EXPECT_EQ(report("instructionReports/status"), "FAILURE");
        EXPECT_EQ(report("instructionReports/errorCode"), c.errorCode);
        EXPECT_FALSE(report.has("instructionReports/betId"));
    }

    // The next two instructions are refused with the test's code; the third stands.
    exchange.orders("{\"refuse\":2,\"errorCode\":\"INSUFFICIENT_FUNDS\"}");
    const std::string good =
        "{\"selectionId\":12,\"side\":\"LAY\",\"limitOrder\":{\"size\":2,\"price\":1.5,"
        "\"persistenceType\":\"LAPSE\"}}";
    Json mixed(answer("placeOrders", instructions(good + "," + good + "," + good)));
    EXPECT_EQ(mixed("status"), "PROCESSED_WITH_ERRORS");
    EXPECT_EQ(mixed("instructionReports[1]/errorCode"), "INSUFFICIENT_FUNDS");
    EXPECT_EQ(mixed("instructionReports[2]/errorCode"), "INSUFFICIENT_FUNDS");
    EXPECT_EQ(mixed("instructionReports[3]/status"), "SUCCESS");

    // A suspended or unknown market refuses the whole request.
    exchange.markets(std::string("{\"move\":[{\"marketId\":\"") + kMarket
                     + "\",\"book\":{\"status\":\"SUSPENDED\"}}]}");
    // The instruction is the one accepted a moment ago, so the market's status alone causes this
    // refusal.
    Json suspended(answer("placeOrders", instructions(good)));
    EXPECT_EQ(suspended("status"), "FAILURE");
    EXPECT_EQ(suspended("errorCode"), "MARKET_SUSPENDED");
    Json unknown(answer("placeOrders", "{\"marketId\":\"1.404\",\"instructions\":[" + good + "]}"));
    EXPECT_EQ(unknown("errorCode"), "INVALID_MARKET_ID");

    // "instructions" is an object here and not an array. That is an error of the request's form,
    // answered by HTTP status 400 instead of a report, so the test uses call() and looks at the
    // status itself.
    pelkHTTPRequest malformed;
    ASSERT_TRUE(call(malformed, "placeOrders",
                     std::string("{\"marketId\":\"") + kMarket + "\",\"instructions\":{}}"));
    EXPECT_EQ(malformed.getHttpStatus(), 400);
    EXPECT_EQ(Json(exchange.orders(""))("orders/betId"),
              mixed("instructionReports[3]/betId"));  // one bet in all
}

TEST_F(Orders, CancelReplaceAndUpdate)
{
    // Without matching the remainders change only by the cancels and fills below, which keeps the
    // sizes predictable.
    exchange.options("{\"matching\":false}");
    const std::string whole = place(12, "LAY", 5, 4.0, "PERSIST");
    const std::string reduced = place(12, "BACK", 6, 5.0, "PERSIST");

    // An instruction without "sizeReduction" cancels all that is unmatched, here 5. The other
    // takes 2.5 off 6 and leaves 3.5 open.
    Json cancel(answer("cancelOrders", instructions("{\"betId\":\"" + whole + "\"},{\"betId\":\""
                                                    + reduced + "\",\"sizeReduction\":2.5}")));
    EXPECT_EQ(cancel("status"), "SUCCESS");
    EXPECT_EQ(cancel("instructionReports[1]/sizeCancelled"), "5.0");
    EXPECT_EQ(cancel("instructionReports[2]/sizeCancelled"), "2.5");
    EXPECT_EQ(cancel("instructionReports[2]/instruction/sizeReduction"), "2.5");
    // Nothing left unmatched: that instruction fails.
    Json again(answer("cancelOrders", instructions("{\"betId\":\"" + whole + "\"}")));
    EXPECT_EQ(again("status"), "FAILURE");
    EXPECT_EQ(again("instructionReports/status"), "FAILURE");
    EXPECT_EQ(again("instructionReports/errorCode"), "BET_TAKEN_OR_LAPSED");

    // Part-matched, then replaced: the rest (below the minimum stake, which
    // a replacement may leave) moves to a new bet of the same runner, side
    // and persistence.
    exchange.fill("{\"betId\":\"" + reduced + "\",\"size\":2}");
    Json replaced(
        answer("replaceOrders", instructions("{\"betId\":\"" + reduced + "\",\"newPrice\":6.2}")));
    EXPECT_EQ(replaced("status"), "SUCCESS");
    EXPECT_EQ(replaced("instructionReports/cancelInstructionReport/status"), "SUCCESS");
    // 6 - 2.5 cancelled - 2 filled leaves 1.5, and this is the size the new bet must carry.
    EXPECT_EQ(replaced("instructionReports/cancelInstructionReport/sizeCancelled"), "1.5");
    const std::string moved = replaced("instructionReports/placeInstructionReport/betId");
    // A replacement is a cancel and a new placement, so the moved bet gets a higher id and the old
    // id stays with the matched part.
    EXPECT_GT(std::stoll(moved), std::stoll(reduced));
    EXPECT_EQ(replaced("instructionReports/placeInstructionReport/instruction/selectionId"), "12");
    EXPECT_EQ(replaced("instructionReports/placeInstructionReport/instruction/side"), "BACK");
    EXPECT_EQ(replaced("instructionReports/placeInstructionReport/instruction/limitOrder/size"),
              "1.5");
    EXPECT_EQ(replaced("instructionReports/placeInstructionReport/instruction/limitOrder/price"),
              "6.2");
    EXPECT_EQ(
        replaced(
            "instructionReports/placeInstructionReport/instruction/limitOrder/persistenceType"),
        "PERSIST");
    Json after = book();
    // On this runner order 1 is the cancelled lay, order 2 the replaced back and order 3 the bet
    // that replaced it.
    EXPECT_EQ(orderOf(after, 2, "betId", 2), reduced);
    EXPECT_EQ(orderOf(after, 2, "status", 2), "EXECUTION_COMPLETE");
    EXPECT_EQ(orderOf(after, 2, "sizeMatched", 2), "2.0");
    EXPECT_EQ(orderOf(after, 2, "betId", 3), moved);
    EXPECT_EQ(orderOf(after, 2, "status", 3), "EXECUTABLE");
    // The old id has no unmatched size left to move, so the cancel half fails and the whole
    // instruction with it.
    Json stale(
        answer("replaceOrders", instructions("{\"betId\":\"" + reduced + "\",\"newPrice\":7}")));
    EXPECT_EQ(stale("instructionReports/status"), "FAILURE");
    EXPECT_EQ(stale("instructionReports/cancelInstructionReport/status"), "FAILURE");

    Json updated(answer("updateOrders", instructions("{\"betId\":\"" + moved
                                                     + "\",\"newPersistenceType\":\"LAPSE\"}")));
    EXPECT_EQ(updated("status"), "SUCCESS");
    EXPECT_EQ(updated("instructionReports/instruction/newPersistenceType"), "LAPSE");
    Json updatedBook = book();
    // The change is read from a new book, since a reply that echoes the instruction does not prove
    // that the bet was altered.
    EXPECT_EQ(orderOf(updatedBook, 2, "persistenceType", 3), "LAPSE");
    // This bet was cancelled in full at the start, and a completed bet has no remainder whose
    // persistence could change.
    Json done(answer("updateOrders", instructions("{\"betId\":\"" + whole
                                                  + "\",\"newPersistenceType\":\"LAPSE\"}")));
    EXPECT_EQ(done("instructionReports/status"), "FAILURE");

    // The operations as they arrived, with their instructions.
    Json held(exchange.orders(""));
    // Two placements come first, then two cancels, then the replace. The "fill" between them takes
    // no place in this list.
    EXPECT_EQ(held("operations[1]/op"), "placeOrders");
    EXPECT_EQ(held("operations[3]/op"), "cancelOrders");
    EXPECT_EQ(held("operations[3]/instructions[2]/sizeReduction"), "2.5");
    EXPECT_EQ(held("operations[5]/op"), "replaceOrders");
    // Three cancel instructions were sent, but the repeated one failed and is not counted; the
    // count covers those that took effect.
    EXPECT_EQ(exchange.count("cancelOrders", "instructions"), 2);
}

TEST_F(Orders, LapseAtInPlayAndAtClose)
{
    exchange.options("{\"matching\":false}");
    const std::string lapse = place(12, "BACK", 3, 5.0, "LAPSE");
    const std::string persist = place(12, "LAY", 4, 5.0, "PERSIST");
    // Matching 1 of the 3 first shows that only the unmatched 2 lapse and the matched part
    // survives.
    exchange.fill("{\"betId\":\"" + lapse + "\",\"size\":1}");
    // In play: the bet delay turns positive and LAPSE remainders lapse.
    exchange.markets(std::string("{\"move\":[{\"marketId\":\"") + kMarket
                     + "\",\"book\":{\"inplay\":true,\"betDelay\":1}}]}");
    Json inPlay = book();
    EXPECT_EQ(orderOf(inPlay, 2, "status", 1), "EXECUTION_COMPLETE");
    EXPECT_EQ(orderOf(inPlay, 2, "sizeLapsed", 1), "2.0");
    EXPECT_EQ(orderOf(inPlay, 2, "sizeMatched", 1), "1.0");
    // The PERSIST bet must still be open here, otherwise the check at close would prove nothing
    // about closing.
    EXPECT_EQ(orderOf(inPlay, 2, "status", 2), "EXECUTABLE");
    // At close every remainder lapses.
    exchange.markets(std::string("{\"move\":[{\"marketId\":\"") + kMarket
                     + "\",\"book\":{\"status\":\"CLOSED\"}}]}");
    Json closed = book();
    EXPECT_EQ(orderOf(closed, 2, "status", 2), "EXECUTION_COMPLETE");
    EXPECT_EQ(orderOf(closed, 2, "sizeLapsed", 2), "4.0");
}

TEST_F(Orders, TimeoutBeforeAndAfterTheOrderTookEffect)
{
    exchange.faults("{\"op\":\"placeOrders\",\"kind\":\"timeout\",\"when\":\"before\"}");
    // Runner 12 has an empty ladder, so the bets of this test rest whole and their presence
    // depends only on when the timeout strikes.
    Json before(answer("placeOrders", placement(kMarket, 12, "BACK", 2, 5.0)));
    EXPECT_EQ(before("status"), "TIMEOUT");
    EXPECT_EQ(before("instructionReports/status"), "TIMEOUT");
    // Both cases give the client the same status; only the exchange's own list tells whether a bet
    // exists.
    EXPECT_FALSE(Json(exchange.orders("")).has("orders/betId"));  // no bet

    exchange.faults("{\"op\":\"placeOrders\",\"kind\":\"timeout\",\"when\":\"after\"}");
    Json after(answer("placeOrders", placement(kMarket, 12, "BACK", 2, 5.0)));
    EXPECT_EQ(after("status"), "TIMEOUT");
    // The search covers the whole reply, because an id at any depth would give the client
    // knowledge that a timeout denies it.
    EXPECT_FALSE(after.has("//betId"));
    Json held(exchange.orders(""));
    EXPECT_TRUE(held.has("orders/betId"));  // one bet, whose id the reply did not carry
    EXPECT_FALSE(held.has("orders[2]"));

    // One named instruction of three times out before it takes effect.
    exchange.faults("{\"op\":\"placeOrders\",\"kind\":\"timeout\",\"instructions\":[1]}");
    const std::string one =
        "{\"selectionId\":12,\"side\":\"LAY\",\"limitOrder\":{\"size\":2,\"price\":1.5,"
        "\"persistenceType\":\"LAPSE\"}}";
    Json partly(answer("placeOrders", instructions(one + "," + one + "," + one)));
    EXPECT_EQ(partly("status"), "PROCESSED_WITH_ERRORS");
    EXPECT_EQ(partly("instructionReports[1]/status"), "SUCCESS");
    EXPECT_EQ(partly("instructionReports[2]/status"), "TIMEOUT");
    EXPECT_EQ(partly("instructionReports[3]/status"), "SUCCESS");
    EXPECT_EQ(exchange.count("placeOrders", "instructions"), 3);  // one, then two of three

    // A timeout fault belongs to an order operation.
    EXPECT_NE(
        exchange.faults("{\"op\":\"listMarketBook\",\"kind\":\"timeout\"}").find("order operation"),
        std::string::npos);
}

TEST_F(Orders, TimeoutOfEachOrderOperationBeforeAndAfterItTookEffect)
{
    exchange.options("{\"matching\":false}");
    // Each row names one member of the bet that differs before and after the operation. A replace
    // is seen on the old bet, which completes when its remainder moves away.
    const struct {
        const char* operation;
        const char* change;  // the instruction's members after "betId"
        const char* member;  // of the held bet, and its value once changed
        const char* changed;
    } cases[] = {
        {"cancelOrders", "", "status", "EXECUTION_COMPLETE"},
        {"replaceOrders", ",\"newPrice\":6.0", "status", "EXECUTION_COMPLETE"},
        {"updateOrders", ",\"newPersistenceType\":\"PERSIST\"", "persistenceType", "PERSIST"},
    };
    for (const auto& c : cases) {
        for (const std::string when : {"before", "after"}) {
            SCOPED_TRACE(std::string(c.operation) + " " + when);
            // A new bet for every round, since the "after" round uses up the one it works on. It
            // starts with LAPSE, so a change to PERSIST can be seen.
            const std::string bet = place(12, "BACK", 2, 5.0);
            // Read before the request, so that the "before" round compares with the bet's real
            // state and not with an assumed one.
            const std::string unchanged = heldMember(bet, c.member);
            exchange.faults(std::string("{\"op\":\"") + c.operation
                            + "\",\"kind\":\"timeout\",\"when\":\"" + when + "\"}");
            Json report(
                answer(c.operation, instructions("{\"betId\":\"" + bet + "\"" + c.change + "}")));
            EXPECT_EQ(report("status"), "TIMEOUT");
            EXPECT_EQ(report("instructionReports/status"), "TIMEOUT");
            EXPECT_EQ(heldMember(bet, c.member), when == "after" ? c.changed : unchanged);
        }
        // One request for each value of "when". Requests are counted on arrival, so the one that
        // had no effect is included.
        EXPECT_EQ(exchange.count(c.operation, "requests"), 2);
        EXPECT_EQ(exchange.count(c.operation, "instructions"), 1);  // "after" took effect once
    }
}

TEST_F(Orders, APlacementResetAfterTakingEffectFailsAtTheClientAndHoldsOneBet)
{
    exchange.faults("{\"op\":\"placeOrders\",\"kind\":\"reset\",\"when\":\"after\"}");
    pelkHTTPRequest request;
    // The reply is lost, so the client can report only failure although the bet stands. Sending
    // the request again would place a second bet.
    EXPECT_FALSE(call(request, "placeOrders", placement(kMarket, 11, "BACK", 2, 2.9), 3));
    EXPECT_EQ(exchange.count("placeOrders", "requests"), 1);  // sent once, never again
    Json held(exchange.orders(""));
    EXPECT_TRUE(held.has("orders/betId"));
    EXPECT_FALSE(held.has("orders[2]"));
    // A back at 2.9 crosses the best level, which offers 5 at 3.0, so all 2 match at once.
    EXPECT_EQ(held("orders/sizeMatched"), "2.0");
}

TEST_F(Orders, CurrentOrdersInPagesAndControlPlacements)
{
    // The small page makes three bets span two pages; a "recordCount" of 0 asks for as many as the
    // page size allows.
    exchange.options("{\"page_size\":2,\"matching\":false}");
    const std::string first = place(12, "BACK", 2, 5.0);
    place(12, "BACK", 3, 5.0);
    // A placement through the control port counts like one through the API.
    Json control(exchange.orders("{\"place\":" + placement(kMarket, 11, "LAY", 4, 2.0) + "}"));
    EXPECT_EQ(control("placed/status"), "SUCCESS");
    EXPECT_EQ(control("operations[3]/source"), "control");

    Json page1(answer("listCurrentOrders", "{\"fromRecord\": 0, \"recordCount\": 0 }"));
    EXPECT_EQ(page1.count("", "currentOrders"), 2);
    EXPECT_EQ(page1("moreAvailable"), "true");
    EXPECT_EQ(page1("currentOrders[1]/betId"), first);
    EXPECT_EQ(page1("currentOrders[1]/marketId"), kMarket);
    EXPECT_EQ(page1("currentOrders[1]/priceSize/price"), "5.0");
    EXPECT_EQ(page1("currentOrders[1]/status"), "EXECUTABLE");
    // "fromRecord" counts from 0, so 2 starts at the third bet, and that page is short and the
    // last.
    Json page2(answer("listCurrentOrders", "{\"fromRecord\": 2, \"recordCount\": 0 }"));
    EXPECT_EQ(page2.count("", "currentOrders"), 1);
    EXPECT_EQ(page2("moreAvailable"), "false");
    EXPECT_EQ(page2("currentOrders/betId"), control("placed/instructionReports/betId"));
    // A start past the end yields an empty list in an ordinary reply and not an error.
    Json beyond(answer("listCurrentOrders", "{\"fromRecord\": 9, \"recordCount\": 0 }"));
    EXPECT_EQ(beyond.count("", "currentOrders"), 0);
    Json one(answer("listCurrentOrders", "{\"betIds\":[\"" + first + "\"]}"));
    EXPECT_EQ(one.count("", "currentOrders"), 1);
}

TEST_F(Orders, SettlementProfitsInTheClearedOrders)
{
    // Each bet fills at its price (3.0 for backs on 11, 2.0 for lays on 12).
    exchange.options("{\"matching\":false}");
    // A winning back earns stake x (price - 1) and a losing one costs the stake: at 3.0 that is 20
    // or -10. A lay is the reverse, so at 2.0 it costs 10 x 1 = 10 when the runner wins.
    struct Bet {
        long selection;
        const char* side;
        double price;
        const char* profit;  // 11 wins, 12 loses; stake 10
        const char* outcome;
    } bets[] = {
        {11, "BACK", 3.0, "20.0", "WON"},
        {12, "BACK", 3.0, "-10.0", "LOST"},
        {11, "LAY", 2.0, "-10.0", "LOST"},
        {12, "LAY", 2.0, "10.0", "WON"},
    };
    // A fill with neither size nor price takes the whole remainder at the bet's own price, so each
    // bet is completely matched before settlement.
    for (const Bet& b : bets)
        exchange.fill("{\"betId\":\"" + place(b.selection, b.side, 10, b.price) + "\"}");
    place(12, "BACK", 2, 9.0);  // never matched: lapses, not settled
    // Settling also closes the market and marks the runners, as the book checks below show, so no
    // separate move to CLOSED is needed.
    exchange.settle(std::string("{\"marketId\":\"") + kMarket + "\",\"winners\":[11]}");

    Json cleared(answer(
        "listClearedOrders",
        std::string("{\"betStatus\": \"SETTLED\", \"marketIds\": [ \"") + kMarket
            + "\" ], \"includeItemDescription\": false, \"fromRecord\": 0, \"recordCount\": 0 }"));
    // The count must hold before the loop, which pairs the entries with the table by position:
    // cleared bets come in the order they were placed.
    ASSERT_EQ(cleared.count("", "clearedOrders"), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::string at = "clearedOrders[" + std::to_string(i + 1) + "]/";
        EXPECT_EQ(cleared(at + "profit"), bets[i].profit);
        EXPECT_EQ(cleared(at + "betOutcome"), bets[i].outcome);
        EXPECT_EQ(cleared(at + "sizeSettled"), "10.0");
        EXPECT_EQ(cleared(at + "side"), bets[i].side);
    }
    EXPECT_EQ(cleared("moreAvailable"), "false");
    // The trailing underscore keeps the name apart from book(); a variable called book would hide
    // the method within its own initializer.
    Json book_ = book();
    EXPECT_EQ(book_("anon/status"), "CLOSED");
    EXPECT_EQ(book_("anon/runners[1]/status"), "WINNER");
    EXPECT_EQ(book_("anon/runners[2]/status"), "LOSER");
    // Neither the settled bets nor the lapsed one count as current any longer, even when no filter
    // is given.
    EXPECT_EQ(Json(answer("listCurrentOrders", "{}")).count("", "currentOrders"), 0);
    // The unmatched bet is reported under its own status, so it is absent from the four settled
    // ones above.
    Json lapsed(
        answer("listClearedOrders", "{\"betStatus\":\"LAPSED\",\"includeItemDescription\":true}"));
    EXPECT_EQ(lapsed.count("", "clearedOrders"), 1);
    // The load gave the runners no names; the description goes by position, and 12 is the second
    // runner.
    EXPECT_EQ(lapsed("clearedOrders/itemDescription/runnerDesc"), "Runner 2");
}

TEST_F(Orders, ProfitsAreExactOverFillsAtSeveralPricesAndASettledMarketStaysSettled)
{
    exchange.options("{\"matching\":false}");
    // With stakes this large, rounding the average shows in the result: 30000 x 1.666667 is
    // 50000.01 and not 50000.
    const std::string back = place(11, "BACK", 30000, 2.0);
    const std::string lay = place(11, "LAY", 30000, 2.0);
    for (const std::string& bet : {back, lay}) {
        exchange.fill("{\"betId\":\"" + bet + "\",\"size\":10000,\"price\":2.0}");
        // The control port may fill at a price other than the bet's own, even 3.0 for a lay placed
        // at 2.0. Each bet therefore holds two matches to be summed.
        exchange.fill("{\"betId\":\"" + bet + "\",\"size\":20000,\"price\":3.0}");
    }
    exchange.settle(std::string("{\"marketId\":\"") + kMarket + "\",\"winners\":[11]}");
    // 10000 x 1 + 20000 x 2 to the cent, whatever the rounded average (2.666667).
    Json cleared(answer("listClearedOrders", "{\"betStatus\":\"SETTLED\"}"));
    EXPECT_EQ(cleared("clearedOrders[1]/betId"), back);
    EXPECT_EQ(cleared("clearedOrders[1]/profit"), "50000.0");
    // The lay has the same fills as the back, so its loss must mirror the profit exactly.
    EXPECT_EQ(cleared("clearedOrders[2]/profit"), "-50000.0");

    // Paid once: other winners are refused and the book keeps the first.
    EXPECT_NE(exchange.settle(std::string("{\"marketId\":\"") + kMarket + "\",\"winners\":[12]}")
                  .find("\"error\""),
              std::string::npos);
    Json after = book();
    EXPECT_EQ(after("anon/runners[1]/status"), "WINNER");
    EXPECT_EQ(after("anon/runners[2]/status"), "LOSER");
}

TEST_F(Orders, LargeBodiesAreReadWholeAndGuessedFramingRefused)
{
    // 3,000 instructions in one body of about 400 KB.
    const std::string one =
        "{\"selectionId\":12,\"side\":\"BACK\",\"limitOrder\":{\"size\":2,\"price\":900,"
        "\"persistenceType\":\"LAPSE\"}}";
    // The list starts with one instruction and the loop adds 2999, each after its comma, so none
    // trails at the end.
    std::string list = one;
    for (int i = 1; i < 3000; ++i)
        list += "," + one;
    Json placed(answer("placeOrders", instructions(list)));
    EXPECT_EQ(placed("status"), "SUCCESS");
    // Both the reports and the counter must reach 3000; a body cut short would be malformed or
    // would lose instructions.
    EXPECT_EQ(placed.count("", "instructionReports"), 3000);
    EXPECT_EQ(exchange.count("placeOrders", "instructions"), 3000);

    // A chunked request body is not guessed at: the connection closes unanswered.
    const int port = std::atoi(exchange.http().substr(exchange.http().rfind(':') + 1).c_str());
    // The request is written to a plain socket so that the test controls the framing header
    // itself.
    const int fd = loopback::connectTo(port);
    ASSERT_GE(fd, 0);
    loopback::sendAll(
        fd,
        std::string("POST /exchange/betting/rest/v1.0/placeOrders/ HTTP/1.1\r\nHost: localhost\r\n"
                    "Transfer-Encoding: chunked\r\n\r\n5\r\n{}{}{\r\n0\r\n\r\n"));
    // An empty read to the end means that the exchange closed the connection without sending even
    // an error status.
    EXPECT_EQ(loopback::readAll(fd), "");
    close(fd);
    // Still the one large request: the chunked one was dropped before it could count as a
    // placement.
    EXPECT_EQ(exchange.count("placeOrders", "requests"), 1);
}
