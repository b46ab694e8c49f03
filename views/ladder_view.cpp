// The ladder reply body: the runner list, up to six ladder slots, in play,
// matched amount, the status block with call rates, mode and wallet, and
// the market's bets. Delta replies carry what changed since the view last
// wrote it; an unchanged body comes back empty so that the request can
// wait for the next price fetch.
//
// Locks: the market lock for the whole build (taken here, re-entrant);
// inside it the slots run under the store's betsLock and take the later
// store locks one after the other (ladder_rows.h); the exchange client and
// the application take their own, outside betsLock.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "views/market_views.h"
#include "views/bets_cache.h"
#include "views/countdown.h"
#include "views/ladder.h"
#include "views/view_services.h"
#include "exchange/betfair_ng.h"
#include "exchange/throttle.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "market/ladder.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

constexpr int kSlots = 6;

std::string priceForm(double value) { return AsDecimal(value, true, 100, false); }

class MarketUnlock {
public:
    explicit MarketUnlock(pelkMarket& market)
        : mMarket(market)
    {
        mMarket.lock("getLadderPricesXML");
    }
    ~MarketUnlock() { mMarket.unlock("getLadderPricesXML"); }
    MarketUnlock(const MarketUnlock&) = delete;
    MarketUnlock& operator=(const MarketUnlock&) = delete;

private:
    pelkMarket& mMarket;
};

int hedgeMode(const std::string& text)
{
    if (text == "H")
        return 1;
    if (text == "P")
        return 2;
    return 0;
}

// The runner list: names, last traded price and its colour, best prices,
// withdrawal, and the slot a runner stands on.
std::string runnerList(pelkMarket& market, bool delta)
{
    std::string list;
    int slotsFound = 0;
    for (const auto& [position, key] : market.catalogueOrder) {
        pelkRunners* runner = market.findRunner(key);
        if (runner == nullptr)
            continue;
        const double ltp = runner->mLastPriceMatched.peek();
        const double previous = runner->ladderLtp.peek();
        runner->set_ladderName(runner->name.peek());
        runner->set_ladderLtpColor(ltp > previous ? "green" : ltp < previous ? "red" : "yellow");
        runner->set_ladderLtp(ltp);
        runner->set_ladderBackPrice(runner->bestBackPrice);
        runner->set_ladderLayPrice(runner->bestLayPrice);

        std::string text;
        if (!delta || runner->ladderName.changed()) {
            text += "<runnerName>";
            appendXMLCData(text, runner->get_ladderName());
            text += "</runnerName><jockeyName>";
            appendXMLCData(text, runner->jockeyName.peek());
            text += "</jockeyName><horseForm>";
            appendXMLCData(text, runner->form.peek());
            text += "</horseForm>";
        }
        if (!delta || runner->ladderLtp.changed()) {
            text += "<ltp>" + priceForm(runner->get_ladderLtp()) + "</ltp>";
            const double price = runner->get_mLastPriceMatched();
            const double percent = price != 0 ? 100 / price : 0;
            if (price != 0 && std::isfinite(percent) && std::fabs(percent) < 1e9)
                text +=
                    "<winPercent>" + std::to_string(static_cast<long>(percent)) + "%</winPercent>";
        }
        if (!delta || runner->ladderLtpColor.changed())
            text += "<ltpColor>" + runner->get_ladderLtpColor() + "</ltpColor>";
        if (!delta || runner->ladderBackPrice.changed())
            text += "<backPrice>" + priceForm(runner->get_ladderBackPrice()) + "</backPrice>";
        if (!delta || runner->ladderLayPrice.changed())
            text += "<layPrice>" + priceForm(runner->get_ladderLayPrice()) + "</layPrice>";
        if (runner->removed)
            text += "<runnerWithdrawn>true</runnerWithdrawn>";
        if (!delta || runner->onLadder.changed()) {
            text +=
                std::string("<onLadder>") + (runner->get_onLadder() ? "1" : "0") + "</onLadder>";
            for (int slot = 0; slot < kSlots && slotsFound < kSlots; ++slot) {
                if (market.ladders[static_cast<size_t>(slot)].selectionId.peek() == key) {
                    ++slotsFound;
                    text += "<ladderIndex>" + std::to_string(slot + 1) + "</ladderIndex>";
                    break;
                }
            }
        }
        if (!text.empty())
            list += "<runner><runnerId>" + key + "</runnerId>" + text + "</runner>";
    }
    return list;
}

std::string rateText(pelkBetfairNg& client, const pelkMarket& market)
{
    int calls = 0;
    double average = 0;
    client.throttle()->getStats(market.marketId, calls, average);
    const long api =
        std::isfinite(average) && std::fabs(average) < 1e15 ? static_cast<long>(average) : 0;
    const char* light = api > 1000 ? "red" : api > 500 ? "yellow" : "green";
    return "<rpm>" + std::to_string(calls) + "</rpm><betRph>"
           + std::to_string(client.getAPIBetCallsPerHourCount()) + "</betRph><api>"
           + std::to_string(api) + "</api><apiLights>" + light + "</apiLights>";
}

// The market's bets text when it is a full reply or differs from
// betsSent. Bet lists found unchanged since the ladder last stored betsSent
// are neither copied nor compared: at thousands of bets they are megabytes.
void appendBets(std::string& body, pelkMarket& market, const ovviews::OVBetsPieces& bets,
                bool delta)
{
    OVBetListsCache::Sent& sent = OVBetListsCache::of(market).ladderSent;
    if (delta && sent.valid && sent.listsAt == bets.listsAt && sent.tools == bets.tools
        && sent.tail == bets.tail)
        return;
    std::string text;
    bets.appendTo(text);
    if (!delta || text != market.betsSent) {
        body += text;
        market.betsSent = std::move(text);
    }
    sent.valid = true;
    sent.listsAt = bets.listsAt;
    sent.tools = bets.tools;
    sent.tail = bets.tail;
}

}  // namespace

std::atomic<bool> ovviews::ladderBuildThrows{false};

std::string ovviews::getLadderPricesXML(pelkMarket* market, int rowCount, std::string ladderHedge,
                                        std::string* topRows, std::string& status, bool delta)
{
    if (ladderBuildThrows.load())
        throw std::runtime_error("ladder builder test failure");
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    MarketUnlock hold(*market);

    std::string body;
    if (!delta) {
        market->set_loginStatus(client->isLoggedIn() ? "login" : "logout");
        body += "<loginStatus>" + market->get_loginStatus() + "</loginStatus>";
    }

    const std::string runners = runnerList(*market, delta);
    if (!runners.empty())
        body += "<runners>" + runners + "</runners>";

    const int mode = hedgeMode(ladderHedge);
    prepareBets(*market);
    OVBetsPieces bets;
    std::string ladders;
    {
        // One look at the bets for the bets text and all six slots, the
        // store held still meanwhile.
        pelkLockHold betsHold(market->bets->betsLock, "getLadderPricesXML");
        OVBetListsCache::Pinned pinned(*market);
        getBetsPieces(*market, bets);
        for (int slot = 0; slot < kSlots; ++slot)
            ladders +=
                ladderSlotXML(*market, slot, rowCount,
                              topRows != nullptr ? topRows[slot] : std::string(), mode, delta);
    }
    appendBetsWallets(bets.tail);
    if (!ladders.empty())
        body += "<ladders>" + ladders + "</ladders>";

    if (market->inPlayText == "false")
        market->inPlayText =
            client->isInPlayMarket(market->marketId, market->exchangeId) ? "true" : "false";
    market->set_ladderInPlay(market->inPlayText);
    if (!delta || market->ladderInPlay.changed())
        body += "<inPlay>" + market->get_ladderInPlay() + "</inPlay>";

    market->set_ladderTotalAmountMatched(market->totalMatched);
    if (!delta || market->ladderTotalAmountMatched.changed())
        body += "<totalAmountMatched>"
                + AsMoney(market->get_ladderTotalAmountMatched(), market->mCurrencyCode.peek(), 15,
                          true, false)
                + "</totalAmountMatched>";

    const std::string rates = rateText(*client, *market);
    std::string block;
    appendXMLElement(block, "marketState", market->get_mMarketStatusString());
    appendCountdown(block, *market, pelkClock::now(), market->inPlayText == "true");
    if (delta && block == market->ladderHeaderSent) {
        status = block + rates;
    } else {
        market->ladderHeaderSent = block;
        status = block + rates;
        body += status;
        const OVViewServices& app = OVViewServices::installed();
        body += "<operatingMode>" + app.operatingMode() + "</operatingMode><trainingWallet>"
                + AsMoney(app.trainingWallet(), std::string(), 15, true, true)
                + "</trainingWallet>";
    }

    appendBets(body, *market, bets, delta);

    if (delta && body == market->ladderReplySent)
        body.clear();
    else
        market->ladderReplySent = body;
    return body;
}
