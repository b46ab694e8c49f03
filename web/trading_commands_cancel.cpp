// The trading commands that change or cancel bets: "/cancelBet",
// "/cancelAllBets", "/cancelPriceBets", "/movePriceBets", "/nudgeBackLayBet",
// "/repriceBet" and "/lockBet".
#include <string>
#include <vector>

#include "app/app.h"
#include "foundation/text.h"
#include "web/handler.h"
#include "web/parameter_check.h"
#include "web/trading_commands.h"

using namespace ovtrading;

namespace {

// These three name one bet, and the bet tables below repeat them before adding their own
// parameters.
constexpr OVParam kBetOfMarket[] = {
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovRequired("Market", "Market not specified.", OVParamKind::id),
    ovRequired("BetId", "BetId not specified."),
};

// Without BackOrLay both sides are cancelled. Runner and marketSummaryList may be left out too;
// Market may not, even when a list is given, because marketsToCancel puts it among the markets in
// either case.
constexpr OVParam kCancelAllBets[] = {
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovRequired("Market", "Market not specified.", OVParamKind::id),
    ovOptional("Runner"),
    ovOptional("BackOrLay", OVParamKind::text, "both"),
    ovOptional("marketSummaryList"),
};

constexpr OVParam kNudgeBackLayBet[] = {
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovRequired("Market", "Market not specified.", OVParamKind::id),
    ovRequired("BetId", "BetId not specified."),
    ovRequired("Move", "Move not specified."),
};

// The price must lie from 1.01 to 1000, so 1 is refused here though a stop loss accepts it. It
// need not be a ladder price to pass this table.
constexpr OVParam kRepriceBet[] = {
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovRequired("Market", "Market not specified.", OVParamKind::id),
    ovRequired("BetId", "BetId not specified."),
    ovRequired("Price", "Price not specified or out of range.", OVParamKind::text, &priceFrom101),
    ovRequired("Amount", "Amount not specified or less than or equal to zero.", OVParamKind::text,
               &positiveAmount),
};

constexpr OVParam kCancelPriceBets[] = {
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovRequired("Market", "Market not specified.", OVParamKind::id),
    ovRequired("RunnerId", "RunnerId not specified."),
    ovRequired("BackOrLay", "BackOrLay not specified."),
    // Reading as 0 (also empty): any price.
    ovRequired("Price", "Price not specified.", OVParamKind::text, &finitePrice),
};

// Each price has a check of its own: a check is given only the value, not the parameter's name, so
// a shared one could not tell in its refusal which of the two was wrong.
constexpr OVParam kMovePriceBets[] = {
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovRequired("Market", "Market not specified.", OVParamKind::id),
    ovRequired("RunnerId", "RunnerId not specified."),
    ovRequired("BackOrLay", "BackOrLay not specified."),
    ovRequired("OriginalPrice", "OriginalPrice not specified.", OVParamKind::text,
               &finiteOriginalPrice),
    ovRequired("NewPrice", "NewPrice not specified.", OVParamKind::text, &finiteNewPrice),
};

constexpr OVParam kLockBet[] = {
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovRequired("Market", "Market not specified.", OVParamKind::id),
    ovRequired("BetId", "BetId not specified."),
    ovRequired("Action", "Action not specified."),
};

// The markets of "/cancelAllBets": the list's items, the Market value in
// place of an empty first item or else after the last.
std::vector<std::string> marketsToCancel(const std::string& list, const std::string& market)
{
    // Reading front() needs at least one item, so this relies on SplitString giving one empty item
    // for an empty list. With Market 1.5, an empty list gives just 1.5, while "1.1,1.2" gives 1.1,
    // 1.2, 1.5. Duplicates stay: a Market that is also in the list appears twice.
    std::vector<std::string> items = SplitString(list, ",");
    if (items.front().empty())
        items.front() = market;
    else
        items.push_back(market);
    return items;
}

}  // namespace

bool OVHandler::cancelBet()
{
    return ovRunCommand(*this, OVLoginTest::full, kBetOfMarket, [](const OVParamValues& v) {
        return gApp.cancelBet(v.text("Market"), v.text("Exchange"), v.text("BetId"));
    });
}

bool OVHandler::cancelAllBets()
{
    return ovRunCommand(*this, OVLoginTest::none, kCancelAllBets, [](const OVParamValues& v) {
        std::string first;
        bool answered = false;
        // The markets are handled one after another within the request, so their waiting times add
        // up. The loop does not stop early: a reply that reports a failure does not keep the later
        // markets from being tried.
        for (const std::string& market :
             marketsToCancel(v.text("marketSummaryList"), v.text("Market"))) {
            // The price "0" stands for any price, as in "/cancelPriceBets", so this one operation
            // serves both commands.
            std::string reply = gApp.cancelPriceBets(market, v.text("Exchange"), v.text("Runner"),
                                                     v.text("BackOrLay"), "0");
            // Only the first market's reply is returned, and the later ones are dropped whatever
            // they say. With a list, that is the reply for its first item, not for Market, unless
            // that item was empty. The flag, rather than a test for an empty text, makes an empty
            // first reply count as the answer too.
            if (!answered) {
                first = std::move(reply);
                answered = true;
            }
        }
        return first;
    });
}

bool OVHandler::nudgeBackLayBet()
{
    return ovRunCommand(*this, OVLoginTest::none, kNudgeBackLayBet, [](const OVParamValues& v) {
        return gApp.nudgeBackLayBet(v.text("Market"), v.text("Exchange"), v.text("BetId"),
                                    v.text("Move"));
    });
}

bool OVHandler::repriceBet()
{
    return ovRunCommand(*this, OVLoginTest::none, kRepriceBet, [](const OVParamValues& v) {
        return gApp.repriceBet(v.text("Market"), v.text("Exchange"), v.text("BetId"),
                               v.text("Price"), v.text("Amount"));
    });
}

bool OVHandler::cancelPriceBets()
{
    return ovRunCommand(*this, OVLoginTest::none, kCancelPriceBets, [](const OVParamValues& v) {
        // Here the runner comes from RunnerId, which is required; "/cancelAllBets" fills the same
        // argument from its optional Runner.
        return gApp.cancelPriceBets(v.text("Market"), v.text("Exchange"), v.text("RunnerId"),
                                    v.text("BackOrLay"), v.text("Price"));
    });
}

bool OVHandler::movePriceBets()
{
    return ovRunCommand(*this, OVLoginTest::none, kMovePriceBets, [](const OVParamValues& v) {
        // The old price goes before the new one. Both are texts, so a swap would compile and ask
        // for the opposite move.
        return gApp.movePriceBets(v.text("Market"), v.text("Exchange"), v.text("RunnerId"),
                                  v.text("BackOrLay"), v.text("OriginalPrice"), v.text("NewPrice"));
    });
}

bool OVHandler::lockBet()
{
    return ovRunCommand(*this, OVLoginTest::full, kLockBet, [](const OVParamValues& v) {
        // Only the exact text "lock" locks. Any other Action, such as "unlock" or "Lock", passes
        // false and is not refused.
        return gApp.lockBet(v.text("Market"), v.text("Exchange"), v.text("BetId"),
                            v.text("Action") == "lock");
    });
}
