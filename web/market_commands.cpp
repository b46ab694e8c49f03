// The market-screen commands, run on the connection's own thread: the
// event view, the three polls, bets, the closed test, the ladder slots,
// the active window, the initial market and the search. Each is one
// parameter pass and one call; the polls wait for nothing here.
#include <climits>
#include <string>

#include "app/app.h"
#include "web/handler.h"
#include "web/parameter_check.h"
#include "web/view_commands.h"

namespace {

using Kind = OVParamKind;

constexpr OVParam kIsClosed[] = {
    ovRequired("Market", "Market not specified.", OVParamKind::id),
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovOptional("MarketSummaryList"),
};
// Absent ids reach the builder as 0; the combination is tested before the
// size is read.
constexpr OVParam kEventIds[] = {
    ovOptional("ExchangeId", Kind::id),
    ovOptional("MarketId", Kind::id),
    ovOptional("EventId", Kind::id),
};
constexpr OVParam kEventSize[] = {
    ovRequired("Width", "Width not specified.", Kind::number),
    ovRequired("Height", "Height not specified.", Kind::number),
};
constexpr OVParam kMarketPrices[] = {
    ovRequired("Username", "Username not specified."),  // required, not used
    ovRequired("Market", "Market not specified.", OVParamKind::id),
    ovRequired("Delta", "Delta not specified.", Kind::flag),
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovOptional("UniqueId"),
};
// Sizes both kTopRows and the array handed to the application. The L1TopRow to L6TopRow rows of
// kLadderPrices are written out by hand, so a change here needs the same change there.
constexpr int kLadders = 6;
constexpr OVParam kLadderPrices[] = {
    ovRequired("Username", "Username not specified."),  // required, not used
    ovRequired("Market", "Market not specified.", Kind::id),
    ovRequired("Delta", "Delta not specified.", Kind::flag),
    ovRequired("Exchange", "Exchange not specified.", Kind::id),
    ovRequired("LadderRowCount", "LadderRowCount not specified.", Kind::number),
    ovRequired("LadderHedge", "LadderHedge not specified."),
    ovRequired("L1TopRow", "L1TopRow not specified."),
    ovRequired("L2TopRow", "L2TopRow not specified."),
    ovRequired("L3TopRow", "L3TopRow not specified."),
    ovRequired("L4TopRow", "L4TopRow not specified."),
    ovRequired("L5TopRow", "L5TopRow not specified."),
    ovRequired("L6TopRow", "L6TopRow not specified."),
    ovOptional("UniqueId"),
};
// The spelling must match the rows of kLadderPrices, since getLadderPrices looks the values up by
// these names. Index 0 belongs to ladder 1.
constexpr const char* kTopRows[kLadders] = {"L1TopRow", "L2TopRow", "L3TopRow",
                                            "L4TopRow", "L5TopRow", "L6TopRow"};
// Shared by addLadder and dropLadder through callLadderSlot, so a row changed here changes both
// commands.
constexpr OVParam kLadderSlot[] = {
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovRequired("Market", "Market not specified.", OVParamKind::id),
    ovRequired("Runner", "Runner not specified."),
    ovRequired("Ladder", "Ladder not specified.", Kind::number),
};
constexpr OVParam kSetActiveWindow[] = {ovRequired("UniqueId", "UniqueId not specified.")};
constexpr OVParam kSetInitialMarket[] = {
    ovRequired("Username", "Username not specified."),
    ovRequired("Market", "MarketId not specified.", OVParamKind::id),
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovOptional("Event"),
    ovOptional("MarketName"),
};
constexpr OVParam kGetBets[] = {
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovRequired("Market", "Market not specified.", OVParamKind::id),
};
constexpr OVParam kSearch[] = {ovRequired("SearchTerm", "SearchTerm not specified.")};

// The front end's ladder number 1 to 6 as the slot 0 to 5. The smallest
// int has no predecessor: it gives -1, which the application refuses as
// any other slot out of range.
int ladderSlot(int ladder) { return ladder == INT_MIN ? -1 : ladder - 1; }

using SlotCall = std::string (OVApp::*)(std::string&, std::string&, std::string&, int);

// The common body of the two slot commands, which differ only in the OVApp member function passed
// as `call`.
std::string callLadderSlot(SlotCall call, const OVParamValues& v)
{
    // SlotCall takes its strings by non-const reference, which a temporary cannot bind to; hence
    // the named copies.
    std::string market = v.text("Market");
    std::string exchange = v.text("Exchange");
    std::string runner = v.text("Runner");
    // Ladder=1 becomes slot 0 and Ladder=6 slot 5. Ladder=0 gives -1 and Ladder=7 gives 6: both
    // are passed on, as the range is left to the application.
    return (gApp.*call)(market, exchange, runner, ladderSlot(v.number("Ladder")));
}

}  // namespace

bool OVHandler::isClosed()
{
    return ovRunCommand(*this, OVLoginTest::full, kIsClosed, [](const OVParamValues& v) {
        // The application fills this string through its last argument, and the lambda returns it
        // as the command's answer.
        std::string reply;
        gApp.isMarketClosed(v.text("Market"), v.text("Exchange"), v.text("MarketSummaryList"),
                            reply);  // the reply says it all; the result is not used
        return reply;
    });
}

// Written out step by step instead of through ovRunCommand, because the test on the combination of
// ids has to run between two parameter passes.
bool OVHandler::getEventMarketInfo()
{
    if (ovRefusedByLoginTest(*this, OVLoginTest::full))
        return true;
    // An event alone, or a market with its exchange, is enough.
    OVParamValues v;
    if (!ovCheckParameters(*this, kEventIds, v))  // an id that is no id: refused, answered
        return false;
    // Tests the texts, not the numbers, because an absent id reads as 0. EventId=5 alone passes,
    // and so does MarketId=7 with ExchangeId=1; MarketId=7 alone is answered with 400.
    if (v.text("EventId").empty() && (v.text("MarketId").empty() || v.text("ExchangeId").empty())) {
        respondInvalidQuery("Specify an eventId and/or marketId and exchangeId", 400);
        return false;
    }
    // A second pass with its own values, so a request that lacks both ids and size is told about
    // the ids first.
    OVParamValues size;
    if (!ovCheckParameters(*this, kEventSize, size))
        return false;
    ovRespondXML(*this,
                 gApp.getEventMarketInfo(v.id("EventId"), v.id("MarketId"), v.intId("ExchangeId"),
                                         size.number("Width"), size.number("Height")));
    return true;
}

bool OVHandler::getMarketPrices()
{
    // Market and exchange go on as text here, whereas getLadderPrices passes them as numbers.
    return ovRunCommand(*this, OVLoginTest::full, kMarketPrices, [](const OVParamValues& v) {
        return gApp.getMarketPrices(v.text("Market"), v.text("Exchange"), v.flag("Delta"),
                                    v.text("UniqueId"));
    });
}

bool OVHandler::getLadderPrices()
{
    return ovRunCommand(*this, OVLoginTest::full, kLadderPrices, [](const OVParamValues& v) {
        // Filled in ladder order, so topRows[0] holds L1TopRow and topRows[5] holds L6TopRow. The
        // values are passed on as text, since their table rows name no kind.
        std::string topRows[kLadders];
        for (int i = 0; i < kLadders; ++i)
            topRows[i] = v.text(kTopRows[i]);
        std::string uniqueId = v.text("UniqueId");
        return gApp.getLadderPrices(v.id("Market"), v.intId("Exchange"), v.number("LadderRowCount"),
                                    v.text("LadderHedge"), topRows, v.flag("Delta"), uniqueId);
    });
}

bool OVHandler::dropLadder()
{
    return ovRunCommand(*this, OVLoginTest::full, kLadderSlot, [](const OVParamValues& v) {
        return callLadderSlot(&OVApp::dropLadder, v);
    });
}

bool OVHandler::addLadder()
{
    // Asks for OVLoginTest::none where dropLadder asks for full; keep that difference if the two
    // are ever merged.
    return ovRunCommand(*this, OVLoginTest::none, kLadderSlot, [](const OVParamValues& v) {
        return callLadderSlot(&OVApp::addLadder, v);
    });
}

bool OVHandler::setActiveWindow()
{
    return ovRunCommand(*this, OVLoginTest::none, kSetActiveWindow, [](const OVParamValues& v) {
        std::string id = v.text("UniqueId");
        return gApp.setActiveWindow(id);
    });
}

bool OVHandler::getActiveWindow()
{
    // The empty braces stand for an empty parameter table: the command reads nothing from the
    // request, so the lambda ignores its argument.
    return ovRunCommand(*this, OVLoginTest::none, {},
                        [](const OVParamValues&) { return gApp.getActiveWindow(); });
}

bool OVHandler::setInitialMarket()
{
    // The first of two login tests. This one guards the store; the full one follows in
    // getInitialMarket and decides the answer, so a request can store its market and still be
    // refused the reply.
    if (ovRefusedByLoginTest(*this, OVLoginTest::logoutOnly))
        return true;
    OVParamValues v;
    if (!ovCheckParameters(*this, kSetInitialMarket, v))
        return false;
    // Stored also while logged out; the answer is "/getInitialMarket"'s.
    gApp.setInitialMarket(v.text("Username"), v.text("Market"), v.text("Exchange"), v.text("Event"),
                          v.text("MarketName"));
    // This call sends the reply, so nothing above may respond on the way here, or the client would
    // get two answers to one request.
    return getInitialMarket();
}

bool OVHandler::getInitialMarket()
{
    // Also reached from setInitialMarket, after its store; a change to this login test or answer
    // changes that command too.
    return ovRunCommand(*this, OVLoginTest::full, {},
                        [](const OVParamValues&) { return gApp.getInitialMarket(); });
}

bool OVHandler::getBets()
{
    return ovRunCommand(*this, OVLoginTest::full, kGetBets, [](const OVParamValues& v) {
        return gApp.getBets(v.text("Market"), v.text("Exchange"), nullptr);
    });
}

bool OVHandler::search()
{
    return ovRunCommand(*this, OVLoginTest::none, kSearch, [](const OVParamValues& v) {
        // The search result is not sent as it comes: ovShowMenu turns it into the answer, under
        // the name "searchresults".
        return ovShowMenu(gApp.searchAllMarkets(v.text("SearchTerm")), "searchresults");
    });
}
