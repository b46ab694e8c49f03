// "/hedgeMarket": green up a whole market from the browser's packed list.
#include "web/hedge_market_command.h"

#include <cmath>

#include "app/app.h"
#include "foundation/conversions.h"
#include "foundation/text.h"
#include "web/handler.h"
#include "web/parameter_check.h"

namespace {

constexpr std::size_t kFields = 6;

constexpr OVParam kHedgeMarket[] = {
    ovRequired("Market", "MarketId not specified.", OVParamKind::id),
    ovRequired("Exchange", "Exchange not specified.", OVParamKind::id),
    ovRequired("Bets", "Bets not specified."),
};

}  // namespace

std::vector<MarketHedgeBet> ovParseHedgeBets(const std::string& text)
{
    std::vector<MarketHedgeBet> bets;
    for (const std::string& row : SplitString(text, "|-|")) {
        const std::vector<std::string> fields = SplitString(row, "|||");
        if (fields.size() != kFields)
            continue;
        MarketHedgeBet bet;
        bet.marketId = AsLong(fields[0]);
        bet.exchangeId = AsLong(fields[1]);
        bet.selection = fields[2];
        bet.side = fields[3];
        bet.price = AsDouble(fields[4]);
        bet.stake = AsDouble(fields[5]);
        // A number that is no number is never a bet.
        if (!std::isfinite(bet.price) || !std::isfinite(bet.stake))
            continue;
        bets.push_back(std::move(bet));
    }
    return bets;
}

bool ovHedgeBetsShareOneMarket(const std::vector<MarketHedgeBet>& bets)
{
    for (const MarketHedgeBet& bet : bets)
        if (bet.marketId != bets.front().marketId || bet.exchangeId != bets.front().exchangeId)
            return false;
    return true;
}

bool OVHandler::hedgeMarket()
{
    if (ovRefusedByLoginTest(*this, OVLoginTest::full))
        return true;
    OVParamValues values;
    if (!ovCheckParameters(*this, kHedgeMarket, values))
        return false;
    const std::vector<MarketHedgeBet> bets = ovParseHedgeBets(values.text("Bets"));
    // Selections repeat across markets: a row of another market would be
    // hedged on the first market's runner of the same id.
    if (!ovHedgeBetsShareOneMarket(bets)) {
        respondInvalidQuery("Bets must all name one market.", 400);
        return false;
    }
    ovRespondXML(*this, gApp.hedgeMarket(values.text("Market"), values.text("Exchange"), bets));
    return true;
}
