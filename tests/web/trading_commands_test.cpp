// The trading commands: every parameter missing in turn, the value checks,
// the login test, the "Bets" list of "/hedgeMarket", "/cancelAllBets" over
// a list of markets and "/lockBet"'s exact action.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "trading/market_hedge_bet.h"
#include "market/bet_id.h"
#include "tests/app/raw_sqlite.h"
#include "tests/web/trading_commands_fixture.h"
#include "web/hedge_market_command.h"

namespace tradingcommands {
namespace {

// One parameter of a command, kept as the raw piece that goes into the handler, so that a test can
// leave it out or swap its value without building a request text.
struct Param {
    // The value has to be one the command accepts, because the run with nothing left out must
    // answer 200.
    const char* piece;    // "Name=value"
    // Compared with both the reply's reason and its error body, so one text here fixes both.
    const char* missing;  // its 400 text; nullptr: optional
};

// A command and a complete set of parameters for it. The member function is called directly, so
// the path takes no part in the call and only names the case in a failure message.
struct CommandCase {
    const char* path;
    Command command;
    std::vector<Param> params;
};

// The complete request that betRunner and placeStopLoss share, and the base that ValueChecks
// changes one value at a time. No test here follows market 999, so a request that passes every
// check still finds no market to bet on.
const std::vector<Param> kBetParams = {
    {"Exchange=1", "Exchange not specified."},
    {"Market=999", "Market not specified."},
    {"RunnerId=11-0", "RunnerId not specified."},
    {"BackOrLayOrHedge=back", "BackOrLayOrHedge not specified."},
    {"Price=3.0", "Price not specified or out of range."},
    {"Amount=10", "Amount not specified or less than or equal to zero."},
    {"StakeSetIndex=0", "StakeSetIndex not specified or out of range."},
    {"KeepInPlay=false", "KeepInPlay not specified."},
};

// The table is built on the first call and the same object is returned afterwards, so callers may
// hold references into it. A new command needs a row with a valid value for each parameter; one
// whose absence is not refused gets nullptr.
const std::vector<CommandCase>& commands()
{
    static const std::vector<CommandCase> table = {
        {"/betRunner", &OVHandler::betRunner, kBetParams},
        {"/placeStopLoss", &OVHandler::placeStopLoss, kBetParams},
        {"/hedgeBetRunner",
         &OVHandler::hedgeBetRunner,
         {{"Exchange=1", "Exchange not specified."},
          {"Market=999", "Market not specified."},
          {"RunnerId=11-0", "RunnerId not specified."},
          {"KeepInPlay=true", "KeepInPlay not specified."},
          {"Price=3.0", nullptr},
          {"IsLadder=true", nullptr}}},
        {"/cancelBet",
         &OVHandler::cancelBet,
         {{"Exchange=1", "Exchange not specified."},
          {"Market=999", "Market not specified."},
          {"BetId=123", "BetId not specified."}}},
        {"/cancelAllBets",
         &OVHandler::cancelAllBets,
         {{"Exchange=1", "Exchange not specified."},
          {"Market=999", "Market not specified."},
          {"Runner=11-0", nullptr},
          {"BackOrLay=back", nullptr},
          {"marketSummaryList=998", nullptr}}},
        {"/nudgeBackLayBet",
         &OVHandler::nudgeBackLayBet,
         {{"Exchange=1", "Exchange not specified."},
          {"Market=999", "Market not specified."},
          {"BetId=123", "BetId not specified."},
          {"Move=-2", "Move not specified."}}},
        {"/repriceBet",
         &OVHandler::repriceBet,
         {{"Exchange=1", "Exchange not specified."},
          {"Market=999", "Market not specified."},
          {"BetId=123", "BetId not specified."},
          {"Price=2.5", "Price not specified or out of range."},
          {"Amount=4", "Amount not specified or less than or equal to zero."}}},
        {"/cancelPriceBets",
         &OVHandler::cancelPriceBets,
         {{"Exchange=1", "Exchange not specified."},
          {"Market=999", "Market not specified."},
          {"RunnerId=11-0", "RunnerId not specified."},
          {"BackOrLay=both", "BackOrLay not specified."},
          {"Price=0", "Price not specified."}}},
        {"/movePriceBets",
         &OVHandler::movePriceBets,
         {{"Exchange=1", "Exchange not specified."},
          {"Market=999", "Market not specified."},
          {"RunnerId=11-0", "RunnerId not specified."},
          {"BackOrLay=lay", "BackOrLay not specified."},
          {"OriginalPrice=3.0", "OriginalPrice not specified."},
          {"NewPrice=3.5", "NewPrice not specified."}}},
        {"/lockBet",
         &OVHandler::lockBet,
         {{"Exchange=1", "Exchange not specified."},
          {"Market=999", "Market not specified."},
          {"BetId=123", "BetId not specified."},
          {"Action=lock", "Action not specified."}}},
        {"/hedgeScrollRunner",
         &OVHandler::hedgeScrollRunner,
         {{"Exchange=1", "Exchange not specified."},
          {"Market=999", "Market not specified."},
          {"RunnerId=r_0_11", "RunnerId not specified."},
          {"ScrollDirection=left", "ScrollDirection not specified."},
          {"Price=3.0", "Price not specified."}}},
        {"/saveHedgeMarketOffset",
         &OVHandler::saveHedgeMarketOffset,
         {{"TickOffset=2", "Tick Offset not specified."}}},
        {"/hedgeMarket",
         &OVHandler::hedgeMarket,
         {{"Market=999", "MarketId not specified."},
          {"Exchange=1", "Exchange not specified."},
          {"Bets=999|||1|||11-0|||lay|||3.0|||5", "Bets not specified."}}},
    };
    return table;
}

// Builds the request with the parameter at index "without" left out and the others in their order.
// For "/cancelBet", 1 gives "Exchange=1" and "BetId=123". An index equal to params.size() matches
// nothing, so the whole request comes back.
std::vector<std::string> piecesOf(const std::vector<Param>& params, std::size_t without)
{
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < params.size(); ++i)
        if (i != without)
            pieces.push_back(params[i].piece);
    return pieces;
}

using TradingCommands = TradingCommandsTest;

// Leaves out one required parameter at a time, so the refusal can only be about that one, then
// sends the complete request to show that the 400 came from the gap and not from another value.
TEST_F(TradingCommands, EachMissingParameterInTurn)
{
    // Several commands test the login before they read parameters. Without this they would answer
    // 200 with "Not logged in." and no missing parameter would be told.
    logIn();
    for (const CommandCase& c : commands()) {
        for (std::size_t i = 0; i < c.params.size(); ++i) {
            // An optional parameter has no refusal to compare. It is still sent while the others
            // are left out, and in the complete request.
            if (c.params[i].missing == nullptr)
                continue;
            SCOPED_TRACE(std::string(c.path) + " without " + c.params[i].piece);
            const Outcome outcome = run(c.command, piecesOf(c.params, i));
            // A refusal shows in two ways that must agree: the command returns false and the reply
            // is a 400 that closes the connection. An answered command returns true with 200, even
            // when its body carries an error code.
            EXPECT_FALSE(outcome.kept);
            EXPECT_EQ(outcome.reply.status, 400);
            EXPECT_EQ(outcome.reply.reason, c.params[i].missing);
            EXPECT_EQ(outcome.reply.body, webtest::errorBody(400, c.params[i].missing));
            EXPECT_TRUE(outcome.reply.hasHeader("Connection: close"));
        }
        // Everything given: the operation answers (its market is not followed).
        SCOPED_TRACE(c.path);
        // The index one past the end leaves nothing out.
        const Outcome outcome = run(c.command, piecesOf(c.params, c.params.size()));
        EXPECT_TRUE(outcome.kept);
        EXPECT_EQ(outcome.reply.status, 200);
        // Only the start of the body is compared, because the code and text after it differ
        // between the commands: the tick offset is saved and succeeds, while others report that
        // the market was not found.
        EXPECT_NE(outcome.reply.body.find("<OVR><ErrorCode>"), std::string::npos);
    }
    // Only the first missing one is told.
    EXPECT_EQ(run(&OVHandler::betRunner, {}).reply.reason, "Exchange not specified.");
    // With nothing given, the text shows which parameter is read first: "Market" for hedgeMarket,
    // "Exchange" for betRunner.
    EXPECT_EQ(run(&OVHandler::hedgeMarket, {}).reply.reason, "MarketId not specified.");
}

// Runs the two bet commands with one value changed per case, to fix the limits of each value and
// which refusal wins when several would fit.
TEST_F(TradingCommands, ValueChecks)
{
    logIn();
    const std::string price = "Price not specified or out of range.";
    const std::string amount = "Amount not specified or less than or equal to zero.";
    const std::string index = "StakeSetIndex not specified or out of range.";
    const std::string notNumber =
        "Price is not a number: write it with digits and a decimal point only.";
    const std::string offLadder = "Price is not on the exchange's price ladder.";
    // One changed request and its expected outcome.
    struct Case {
        Command command;
        // A name must match one in kBetParams exactly. Any other name changes nothing, and the
        // case would then quietly test the unchanged request.
        std::vector<std::pair<std::string, std::string>> changes;  // name, value
        std::string refusal;                                       // "": accepted
    };
    // Hands its argument back unchanged; the parameter type settles that the nested braces in the
    // rows are a list of name and value pairs.
    const auto bet = [](std::vector<std::pair<std::string, std::string>> changes) {
        return changes;
    };
    // For betRunner the form of the price is judged first, then the range, then the ladder: "-5.5"
    // is below 1.01 but is told it is not a number, and "1000.01" is told the range, not the
    // ladder. Both ends, 1.01 and 1000, are accepted. An empty price counts as not specified.
    // placeStopLoss is looser: it takes 1 and answers "nan" with the range text. StakeSetIndex
    // runs from 0 to 4, and text such as "abc" passes.
    const std::vector<Case> cases = {
        {&OVHandler::betRunner, bet({{"Price", "1.01"}}), ""},
        {&OVHandler::betRunner, bet({{"Price", "1000"}}), ""},
        {&OVHandler::betRunner, bet({{"Price", "5.50"}}), ""},
        {&OVHandler::betRunner, bet({{"Price", "8.2"}}), ""},
        {&OVHandler::betRunner, bet({{"Price", "1"}}), price},
        {&OVHandler::betRunner, bet({{"Price", "0.99"}}), price},
        {&OVHandler::betRunner, bet({{"Price", "1000.01"}}), price},
        {&OVHandler::betRunner, bet({{"Price", ""}}), price},
        // A decimal comma or any other text is not guessed at ("5,5" read as 5 once).
        {&OVHandler::betRunner, bet({{"Price", "5,5"}}), notNumber},
        {&OVHandler::betRunner, bet({{"Price", "abc"}}), notNumber},
        {&OVHandler::betRunner, bet({{"Price", "nan"}}), notNumber},
        {&OVHandler::betRunner, bet({{"Price", "inf"}}), notNumber},
        {&OVHandler::betRunner, bet({{"Price", "5e0"}}), notNumber},
        {&OVHandler::betRunner, bet({{"Price", " 5.5"}}), notNumber},
        {&OVHandler::betRunner, bet({{"Price", "5."}}), notNumber},
        {&OVHandler::betRunner, bet({{"Price", "-5.5"}}), notNumber},
        // Off the ladder: between two ticks, or finer than a tick.
        {&OVHandler::betRunner, bet({{"Price", "8.15"}}), offLadder},
        {&OVHandler::betRunner, bet({{"Price", "5.55"}}), offLadder},
        {&OVHandler::betRunner, bet({{"Price", "2.005"}}), offLadder},
        {&OVHandler::betRunner, bet({{"Price", "999"}}), offLadder},
        // Close to a tick is not a tick: the text goes on as typed.
        {&OVHandler::betRunner, bet({{"Price", "4.0000000001"}}), offLadder},
        {&OVHandler::betRunner, bet({{"Price", "1.010000000001"}}), offLadder},
        {&OVHandler::betRunner, bet({{"Price", "4.0"}}), ""},
        {&OVHandler::betRunner, bet({{"Price", "2.02"}}), ""},
        {&OVHandler::betRunner, bet({{"Price", "3.05"}}), ""},
        {&OVHandler::placeStopLoss, bet({{"Price", "1"}}), ""},
        {&OVHandler::placeStopLoss, bet({{"Price", "1000.01"}}), price},
        {&OVHandler::placeStopLoss, bet({{"Price", "nan"}}), price},
        {&OVHandler::betRunner, bet({{"Amount", "0"}}), amount},
        {&OVHandler::betRunner, bet({{"Amount", "-1"}}), amount},
        {&OVHandler::betRunner, bet({{"Amount", "nan"}}), amount},
        {&OVHandler::betRunner, bet({{"Amount", "inf"}}), "Amount must be a finite number."},
        {&OVHandler::betRunner, bet({{"Amount", "1e999"}}), "Amount must be a finite number."},
        {&OVHandler::betRunner, bet({{"StakeSetIndex", "4"}}), ""},
        {&OVHandler::betRunner, bet({{"StakeSetIndex", "abc"}}), ""},
        {&OVHandler::betRunner, bet({{"StakeSetIndex", "5"}}), index},
        {&OVHandler::betRunner, bet({{"StakeSetIndex", "-1"}}), index},
        {&OVHandler::placeStopLoss, bet({{"StakeSetIndex", "7"}}), index},
        {&OVHandler::betRunner, bet({{"KeepInPlay", ""}}), ""},
    };
    // Each request starts again from kBetParams, so no change carries over to the next case.
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        std::string trace;
        for (const Param& param : kBetParams) {
            std::string piece = param.piece;
            // The name is the text before the first "=". With the change Price to "1000.01", the
            // piece "Price=3.0" has the name "Price" and becomes "Price=1000.01"; the seven other
            // pieces stay as they are.
            const std::string name = piece.substr(0, piece.find('='));
            for (const auto& [changed, value] : c.changes)
                if (changed == name)
                    piece = name + "=" + value;
            trace += piece + " ";
            pieces.push_back(piece);
        }
        SCOPED_TRACE(trace);
        const Outcome outcome = run(c.command, pieces);
        // Acceptance is judged by the status alone. It says that the values passed the checks, not
        // that a bet was placed.
        if (c.refusal.empty()) {
            EXPECT_TRUE(outcome.kept);
            EXPECT_EQ(outcome.reply.status, 200);
        } else {
            EXPECT_FALSE(outcome.kept);
            EXPECT_EQ(outcome.reply.status, 400);
            EXPECT_EQ(outcome.reply.reason, c.refusal);
        }
    }
}

// Covers the number checks of the commands that do not take the full bet parameters. repriceBet
// has a price range, while the others here refuse only values that are not finite.
TEST_F(TradingCommands, ValueChecksOfTheOtherCommands)
{
    logIn();
    // Holds the whole request, since these commands do not share one set of parameters.
    struct Case {
        Command command;
        std::vector<std::string> pieces;
        std::string refusal;  // "": accepted
    };
    // This base and those below leave out the value under test, which each row adds. Amount is
    // valid here, so a refusal can only come from the price.
    const std::vector<std::string> reprice = {"Exchange=1", "Market=999", "BetId=5", "Amount=2"};
    // Takes the list by value, so the shared base is not changed and calls can be nested, as the
    // movePriceBets rows do to add two prices.
    const auto with = [](std::vector<std::string> pieces, const std::string& piece) {
        pieces.push_back(piece);
        return pieces;
    };
    const std::vector<std::string> cancel = {"Exchange=1", "Market=999", "RunnerId=11-0",
                                             "BackOrLay=both"};
    const std::vector<std::string> move = {"Exchange=1", "Market=999", "RunnerId=11-0",
                                           "BackOrLay=both"};
    const std::vector<std::string> scroll = {"Exchange=1", "Market=999", "RunnerId=r_0_11",
                                             "ScrollDirection=up"};
    const std::vector<std::string> hedge = {"Exchange=1", "Market=999", "RunnerId=11-0",
                                            "KeepInPlay=1"};
    const std::string range = "Price not specified or out of range.";
    // An empty price or "abc" is accepted where only finiteness is checked, whereas "nan" and
    // "inf" are refused with a text that names the parameter. For repriceBet "nan" falls under the
    // range text instead, and 1 is refused while 1.01 and 1000 pass. The last row leaves out
    // hedgeBetRunner's optional price altogether.
    const std::vector<Case> cases = {
        {&OVHandler::repriceBet, with(reprice, "Price=1"), range},
        {&OVHandler::repriceBet, with(reprice, "Price=1.01"), ""},
        {&OVHandler::repriceBet, with(reprice, "Price=1000"), ""},
        {&OVHandler::repriceBet, with(reprice, "Price=nan"), range},
        {&OVHandler::repriceBet,
         {"Exchange=1", "Market=999", "BetId=5", "Price=2", "Amount=inf"},
         "Amount must be a finite number."},
        {&OVHandler::cancelPriceBets, with(cancel, "Price="), ""},
        {&OVHandler::cancelPriceBets, with(cancel, "Price=nan"), "Price must be a finite number."},
        {&OVHandler::cancelPriceBets, with(cancel, "Price=-inf"), "Price must be a finite number."},
        {&OVHandler::movePriceBets, with(with(move, "OriginalPrice=3"), "NewPrice=inf"),
         "NewPrice must be a finite number."},
        {&OVHandler::movePriceBets, with(with(move, "OriginalPrice=nan"), "NewPrice=3"),
         "OriginalPrice must be a finite number."},
        {&OVHandler::movePriceBets, with(with(move, "OriginalPrice=abc"), "NewPrice=3"), ""},
        {&OVHandler::hedgeScrollRunner, with(scroll, "Price=nan"),
         "Price must be a finite number."},
        {&OVHandler::hedgeScrollRunner, with(scroll, "Price=abc"), ""},
        {&OVHandler::hedgeBetRunner, with(hedge, "Price=inf"), "Price must be a finite number."},
        {&OVHandler::hedgeBetRunner, with(hedge, "Price="), ""},
        {&OVHandler::hedgeBetRunner, hedge, ""},
    };
    for (const Case& c : cases) {
        // Only the last piece is traced, so the rows that vary OriginalPrice show up under their
        // NewPrice.
        SCOPED_TRACE(c.pieces.back());
        const Outcome outcome = run(c.command, c.pieces);
        if (c.refusal.empty()) {
            EXPECT_TRUE(outcome.kept);
            EXPECT_EQ(outcome.reply.status, 200);
        } else {
            EXPECT_FALSE(outcome.kept);
            EXPECT_EQ(outcome.reply.status, 400);
            EXPECT_EQ(outcome.reply.reason, c.refusal);
        }
    }
}

// A saved offset must reach both the running application and its database, so each save is
// followed by a look at the two.
TEST_F(TradingCommands, TickOffsetIsStored)
{
    logIn();
    // The path lies in the test's temporary HOME, so the database read here is the one this test's
    // application wrote.
    const std::string database = home.file("Documents/Orvello.db");
    const std::string stored = "SELECT value FROM UserSettings WHERE name = 'marketHedgeLtpOffset'";
    // Text that is no number is not refused: it is saved as 0 and answered as a success.
    EXPECT_EQ(run(&OVHandler::saveHedgeMarketOffset, {"TickOffset=abc"}).reply.body, kOk);
    EXPECT_EQ(gApp.mHedgeLtpOffset.load(), 0);
    EXPECT_EQ(raw::one(database, stored), "0");
    // The second save replaces the stored 0, and a negative offset keeps its sign.
    EXPECT_EQ(run(&OVHandler::saveHedgeMarketOffset, {"TickOffset=-3"}).reply.body, kOk);
    EXPECT_EQ(gApp.mHedgeLtpOffset.load(), -3);
    EXPECT_EQ(raw::one(database, stored), "-3");
}

// The fixture logs in only on request, so here the client is logged out. One group of commands
// must stop at the login test; the other must go on and answer from its operation.
TEST_F(TradingCommands, LoggedOut)
{
    // The login test comes before any parameter is read.
    const std::vector<std::pair<Command, std::vector<std::string>>> checked = {
        {&OVHandler::betRunner, {}},
        {&OVHandler::placeStopLoss, {}},
        {&OVHandler::cancelBet, {"Exchange=1", "Market=999"}},
        {&OVHandler::lockBet, {}},
        {&OVHandler::hedgeScrollRunner, {}},
        {&OVHandler::saveHedgeMarketOffset, {"TickOffset=5"}},
        {&OVHandler::hedgeMarket, {}},
    };
    // gApp is shared by the tests in one process, so the offset gets a known start that differs
    // from the 5 sent below.
    gApp.mHedgeLtpOffset = 1;
    for (const auto& [command, pieces] : checked) {
        const Outcome outcome = run(command, pieces);
        EXPECT_TRUE(outcome.kept);
        // Being logged out is an answer and not a bad request: the status is 200 and the error is
        // in the body.
        EXPECT_EQ(outcome.reply.status, 200);
        EXPECT_EQ(outcome.reply.body, kNotLoggedIn);
    }
    // Still 1, so the refused save did not touch the offset.
    EXPECT_EQ(gApp.mHedgeLtpOffset.load(), 1);

    // The six others call their operation all the same.
    const std::string notFound =
        "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market not found</ErrorText></OVR>";
    const std::vector<std::pair<Command, std::vector<std::string>>> unchecked = {
        {&OVHandler::cancelAllBets, {"Exchange=1", "Market=999"}},
        {&OVHandler::cancelPriceBets,
         {"Exchange=1", "Market=999", "RunnerId=11-0", "BackOrLay=both", "Price=0"}},
        {&OVHandler::movePriceBets,
         {"Exchange=1", "Market=999", "RunnerId=11-0", "BackOrLay=back", "OriginalPrice=3",
          "NewPrice=4"}},
        {&OVHandler::nudgeBackLayBet, {"Exchange=1", "Market=999", "BetId=5", "Move=1"}},
        {&OVHandler::repriceBet, {"Exchange=1", "Market=999", "BetId=5", "Price=3", "Amount=2"}},
    };
    // "Market not found" can only come from the step after the login test, so this text proves
    // that these commands went past it.
    for (const auto& [command, pieces] : unchecked) {
        const Outcome outcome = run(command, pieces);
        EXPECT_TRUE(outcome.kept);
        EXPECT_EQ(outcome.reply.body, notFound);
    }
    // Kept out of the table above because its text is spelt with capitals, "Market Not Found", and
    // the bodies are compared exactly.
    const Outcome hedged = run(&OVHandler::hedgeBetRunner,
                               {"Exchange=1", "Market=999", "RunnerId=11-0", "KeepInPlay=0"});
    EXPECT_EQ(hedged.reply.body,
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market Not Found</ErrorText></OVR>");
}

// The list parser and the one-market test work on plain values, so this needs neither the fixture
// nor the test exchange.
TEST(HedgeBetsList, Rows)
{
    // A "Bets" text and the rows expected from it, in the order of the text.
    struct Case {
        const char* text;
        std::vector<MarketHedgeBet> bets;
    };
    // Rows are split at "|-|" and fields at "|||". A row counts only with exactly six fields: in
    // the second case the rows with five and seven are dropped and the third is kept. Unreadable
    // numbers become 0, but a price or stake that is not finite, "1e999" included, drops its row.
    // The parser does not judge meaning: the side "up" and the stake -4 pass through. The last
    // case has a market id too large for 32 bits.
    const Case cases[] = {
        {"5|||1|||11-0|||lay|||3.5|||10.25|-|5|||1|||22-0|||back|||4|||2|-|",
         {{5, 1, "11-0", "lay", 3.5, 10.25}, {5, 1, "22-0", "back", 4, 2}}},
        {"5|||1|||11-0|||lay|||3.5|-|5|||1|||22-0|||back|||4|||2|||x|-|5|||1|||33-0|||lay|||2|||1",
         {{5, 1, "33-0", "lay", 2, 1}}},
        {"", {}},
        {"|-||-|", {}},
        {"5|||1|||11-0|||lay|||x|||3", {{5, 1, "11-0", "lay", 0, 3}}},
        {"x|||y|||11-0|||up|||2|||3", {{0, 0, "11-0", "up", 2, 3}}},
        {"5|||1|||11-0|||lay|||2|||nan|-|5|||1|||22-0|||lay|||inf|||1|-|5|||1|||33-0|||lay|||2|||"
         "1e999",
         {}},
        {"9999999999|||2|||a b|||back|||1.01|||-4", {{9999999999LL, 2, "a b", "back", 1.01, -4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<MarketHedgeBet> got = ovParseHedgeBets(c.text);
        // Stops here on a different count, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(got.size(), c.bets.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].marketId, c.bets[i].marketId);
            EXPECT_EQ(got[i].exchangeId, c.bets[i].exchangeId);
            EXPECT_EQ(got[i].selection, c.bets[i].selection);
            EXPECT_EQ(got[i].side, c.bets[i].side);
            EXPECT_DOUBLE_EQ(got[i].price, c.bets[i].price);
            EXPECT_DOUBLE_EQ(got[i].stake, c.bets[i].stake);
        }
    }
    // An empty list counts as one market, which lets hedgeMarket go on to answer "No Bets to
    // Place" instead of refusing it as mixed.
    EXPECT_TRUE(ovHedgeBetsShareOneMarket({}));
    // Two markets on the same exchange.
    EXPECT_FALSE(ovHedgeBetsShareOneMarket(
        ovParseHedgeBets("5|||1|||a|||lay|||2|||1|-|6|||1|||a|||lay|||2|||1")));
    // The same market id on two exchanges is also two markets.
    EXPECT_FALSE(ovHedgeBetsShareOneMarket(
        ovParseHedgeBets("5|||1|||a|||lay|||2|||1|-|5|||2|||a|||lay|||2|||1")));
}

// Sends lists that must not lead to a hedge and checks after the mixed list and the bad side that
// the market's own bet is left alone.
TEST_F(TradingCommands, HedgeMarketList)
{
    logIn();
    pelkMarket* market = follow(5);
    // Gives the market something to cancel; without an open bet the checks for no cancellations
    // would pass whatever the command did.
    unmatched(*market, 51);
    // "Bets=" is present but empty, so it is not refused as missing: the operation answers with an
    // error in a 200 reply.
    const Outcome empty = run(&OVHandler::hedgeMarket, {"Market=5", "Exchange=1", "Bets="});
    EXPECT_TRUE(empty.kept);
    EXPECT_EQ(empty.reply.body,
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>No Bets to Place</ErrorText></OVR>");

    // Rows of two markets: refused whole, nothing cancelled.
    const Outcome mixed = run(
        &OVHandler::hedgeMarket,
        {"Market=5", "Exchange=1", "Bets=5|||1|||11-0|||lay|||3|||2|-|6|||1|||11-0|||lay|||3|||2"});
    // Mixed markets are refused by the command itself with a 400, unlike the bad side below, which
    // comes back as an error inside a 200 reply.
    EXPECT_FALSE(mixed.kept);
    EXPECT_EQ(mixed.reply.status, 400);
    EXPECT_EQ(mixed.reply.reason, "Bets must all name one market.");
    // cancelled() locks the market itself, so it must not be called with the lock held. follow()
    // has already released it.
    EXPECT_TRUE(cancelled(*market).empty());

    // The market hedged is the rows', whatever "Market" says; a bad side
    // refuses the list before anything is cancelled.
    const Outcome side = run(&OVHandler::hedgeMarket,
                             {"Market=77", "Exchange=2", "Bets=5|||1|||11-0|||sideways|||3|||2"});
    EXPECT_TRUE(side.kept);
    EXPECT_EQ(
        side.reply.body,
        "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Side must be back or lay</ErrorText></OVR>");
    EXPECT_TRUE(cancelled(*market).empty());
}

// Needs no login, as this command does not test for it. The sender starter holds its runs, so the
// cancellations stay attached to the markets where they can be counted.
TEST_F(TradingCommands, CancelAllBetsWorksThroughTheList)
{
    pelkMarket* five = follow(5);
    pelkMarket* eight = follow(8);
    unmatched(*five, 51);
    unmatched(*five, 52);
    unmatched(*eight, 81);
    const std::string notFound =
        "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market not found</ErrorText></OVR>";

    EXPECT_EQ(run(&OVHandler::cancelAllBets, {"Exchange=1", "Market=5"}).reply.body, kOk);
    // One command attaches a cancellation for each open bet, in the order in which the bets were
    // created.
    EXPECT_EQ(cancelled(*five), (std::vector<long long>{51, 52}));
    EXPECT_TRUE(cancelled(*eight).empty());

    // A list and what it must lead to: the reply, and which of the two markets had its bets
    // cancelled.
    struct Case {
        const char* list;
        // Later markets do not change the reply, whether they succeed or fail.
        std::string reply;  // the first market's
        bool five;
        bool eight;
    };
    // The market in "Market" is worked as well as the listed ones, and one that is not found does
    // not stop the rest. For "7,8" the reply is the failure of 7, yet the bets of 8 and 5 are
    // cancelled. For "7," the empty item finds no market and 5 is still reached, while 8 is
    // untouched.
    const Case cases[] = {
        {"marketSummaryList=7,8", notFound, true, true},  // 7 (not followed), 8, 5
        {"marketSummaryList=,8", kOk, true, true},        // 5, 8
        {"marketSummaryList=7,", notFound, true, false},  // 7, "" (market 0), 5
        {"marketSummaryList=8", kOk, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // Removes the cancellations left by the call before, which would otherwise be counted
        // again in this case. The tools are changed under the market's lock.
        for (pelkMarket* market : {five, eight}) {
            market->lock();
            market->cancelTools();
            market->unlock();
        }
        const Outcome outcome = run(&OVHandler::cancelAllBets, {"Exchange=1", "Market=5", c.list});
        EXPECT_TRUE(outcome.kept);
        EXPECT_EQ(outcome.reply.body, c.reply);
        // Market 5 has the two bets 51 and 52, market 8 only bet 81.
        EXPECT_EQ(cancelled(*five).size(), c.five ? 2u : 0u);
        EXPECT_EQ(cancelled(*eight).size(), c.eight ? 1u : 0u);
    }
}

// Tells the exact word "lock" from "LOCK" by the persistence change that each one attaches to the
// bet.
TEST_F(TradingCommands, LockBetActionIsExact)
{
    logIn();
    pelkMarket* market = follow(5);
    unmatched(*market, 51, 1);  // kept in play
    // Collects the new persistence of each pending update. The values are copied under the lock
    // and returned after it is released, so the checks run without holding it.
    const auto updates = [&] {
        std::vector<int> persistences;
        market->lock();
        for (const auto& tool : market->tools)
            if (tool->mUpdatePending)
                persistences.push_back(tool->mUpdateNewPersistence);
        market->unlock();
        return persistences;
    };
    // The bet already has persistence 1, so locking it succeeds without attaching an update.
    EXPECT_EQ(run(&OVHandler::lockBet,
                  {"Exchange=1", "Market=5", "BetId=" + betIdToString(51), "Action=lock"})
                  .reply.body,
              kOk);
    EXPECT_TRUE(updates().empty());  // already kept in play
    // The case differs, so this does not count as "lock" and takes the other way: the command
    // succeeds and asks for persistence 0.
    EXPECT_EQ(run(&OVHandler::lockBet,
                  {"Exchange=1", "Market=5", "BetId=" + betIdToString(51), "Action=LOCK"})
                  .reply.body,
              kOk);
    // Exactly one update, from 1 to 0; the first call added none.
    EXPECT_EQ(updates(), (std::vector<int>{0}));  // unlocked
}

}  // namespace
}  // namespace tradingcommands
