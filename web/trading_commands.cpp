// The trading commands that make bets or hedges: "/betRunner",
// "/placeStopLoss", "/hedgeBetRunner", "/hedgeScrollRunner" and
// "/saveHedgeMarketOffset". Each is one parameter pass and one call; the
// operation's reply goes out unchanged.
#include "web/trading_commands.h"

#include <array>

#include "app/app.h"
#include "foundation/conversions.h"
#include "web/handler.h"
#include "web/parameter_check.h"

using namespace ovtrading;

namespace {

// "/betRunner" and "/placeStopLoss" share their parameters; a bet's price
// must be a ladder price as typed, a stop's may lie anywhere from 1 to 1000.
constexpr std::array<OVParam, 8> betParameters(const char* (*priceCheck)(const std::string&))
{
    // Returned as a std::array because a function cannot return a built-in array. The check for
    // the price comes in as a function pointer, so both tables below are still built at compile
    // time.
    return {
        ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
        ovRequired("Market", "Market not specified.", OVParamKind::id),
        ovRequired("RunnerId", "RunnerId not specified."),
        ovRequired("BackOrLayOrHedge", "BackOrLayOrHedge not specified."),
        ovRequired("Price", "Price not specified or out of range.", OVParamKind::text, priceCheck),
        ovRequired("Amount", "Amount not specified or less than or equal to zero.",
                   OVParamKind::text, &positiveAmount),
        ovRequired("StakeSetIndex", "StakeSetIndex not specified or out of range.",
                   OVParamKind::text, &stakeSetIndex),
        ovRequired("KeepInPlay", "KeepInPlay not specified."),
    };
}

constexpr auto kBetRunner = betParameters(&ladderPrice);
// A price between two ladder steps passes here, as long as it lies from 1 to 1000. The other seven
// rules are those of a bet, so a stop too must carry a StakeSetIndex that reads as 0 to 4.
constexpr auto kPlaceStopLoss = betParameters(&priceFrom1);

// A request without Price is not refused for it: the text is then empty, which finitePrice reads
// as 0. A Price that reads as infinite or NaN is refused.
constexpr OVParam kHedgeBetRunner[] = {
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovRequired("Market", "Market not specified.", OVParamKind::id),
    ovRequired("RunnerId", "RunnerId not specified."),
    ovRequired("KeepInPlay", "KeepInPlay not specified."),
    OVParam{"Price", nullptr, OVParamKind::text, "", &finitePrice},  // optional
    ovOptional("IsLadder"),
};

// The price has no range here: 0 passes the check, and it is left to the operation to deal with
// it.
constexpr OVParam kHedgeScrollRunner[] = {
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovRequired("Market", "Market not specified.", OVParamKind::id),
    ovRequired("RunnerId", "RunnerId not specified."),
    ovRequired("ScrollDirection", "ScrollDirection not specified."),
    ovRequired("Price", "Price not specified.", OVParamKind::text, &finitePrice),
};

// The number kind belongs with v.number in the handler; the other tables' values are fetched as
// text.
constexpr OVParam kSaveHedgeMarketOffset[] = {
    ovRequired("TickOffset", "Tick Offset not specified.", OVParamKind::number),
};

}  // namespace

bool OVHandler::betRunner()
{
    return ovRunCommand(*this, OVLoginTest::full, kBetRunner, [](const OVParamValues& v) {
        // The operation takes Market before Exchange, the reverse of the table. Both are texts, so
        // swapping them would still compile. Price and Amount go on as texts too: their checks
        // only accept or refuse and cannot change a value.
        return gApp.betRunner(v.text("Market"), v.text("Exchange"), v.text("RunnerId"),
                              v.text("BackOrLayOrHedge"), v.text("Price"), v.text("Amount"),
                              v.text("StakeSetIndex"), AsBool(v.text("KeepInPlay")));
    });
}

bool OVHandler::placeStopLoss()
{
    // StakeSetIndex is checked and not passed on.
    return ovRunCommand(*this, OVLoginTest::full, kPlaceStopLoss, [](const OVParamValues& v) {
        return gApp.placeStopLoss(v.text("Market"), v.text("Exchange"), v.text("RunnerId"),
                                  v.text("BackOrLayOrHedge"), v.text("Price"), v.text("Amount"),
                                  AsBool(v.text("KeepInPlay")));
    });
}

bool OVHandler::hedgeBetRunner()
{
    // The operation may wait up to about 27 s for cancelled bets to go.
    return ovRunCommand(*this, OVLoginTest::none, kHedgeBetRunner, [](const OVParamValues& v) {
        // KeepInPlay and IsLadder end up as neighbouring flags of one type; their order here is
        // all that tells them apart.
        return gApp.hedgedBetRunner(v.text("Market"), v.text("Exchange"), v.text("RunnerId"),
                                    v.text("Price"), AsBool(v.text("KeepInPlay")),
                                    AsBool(v.text("IsLadder")));
    });
}

bool OVHandler::hedgeScrollRunner()
{
    return ovRunCommand(*this, OVLoginTest::full, kHedgeScrollRunner, [](const OVParamValues& v) {
        // Price goes before ScrollDirection, though the table names them the other way round.
        // Values are fetched by name, so the order within the table does not matter to this call.
        return gApp.hedgeScrollRunner(v.text("Market"), v.text("Exchange"), v.text("RunnerId"),
                                      v.text("Price"), v.text("ScrollDirection"));
    });
}

bool OVHandler::saveHedgeMarketOffset()
{
    return ovRunCommand(
        *this, OVLoginTest::full, kSaveHedgeMarketOffset,
        [](const OVParamValues& v) { return gApp.saveHedgeMarketOffset(v.number("TickOffset")); });
}
