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
#include <string_view>

#include "views/market_views.h"
#include "views/bets_cache.h"
#include "views/countdown.h"
#include "views/ladder.h"
#include "views/ladder_text_memo.h"
#include "views/runner_walk.h"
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
constexpr size_t kFrameRoom = 256;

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
// withdrawal, and the slot a runner stands on; each runner written only
// with something to send.
void appendRunnerList(std::string& list, pelkMarket& market, bool delta)
{
    using Figures = OVLadderRunnerFigures;
    OVLadderTextMemo& memo = OVLadderTextMemo::of(market);
    int slotsFound = 0;
    size_t position = 0;
    OVRunnerWalk walk(market.runners);
    for (const auto& [order, key] : market.catalogueOrder) {
        pelkRunners* runner = walk.find(key);
        if (runner == nullptr)
            continue;
        const double ltp = runner->mLastPriceMatched.peek();
        const double previous = runner->ladderLtp.peek();
        const char* colour = ltp > previous ? "green" : ltp < previous ? "red" : "yellow";
        runner->set_ladderName(runner->name.peek());
        if (runner->ladderLtpColor.peek() != colour)  // no string made to compare
            runner->set_ladderLtpColor(colour);
        runner->set_ladderLtp(ltp);
        runner->set_ladderBackPrice(runner->bestBackPrice);
        runner->set_ladderLayPrice(runner->bestLayPrice);

        // The figures, read through the getters the view has always used
        // (they lower the flags) and in the same order.
        Figures f;
        OVLadderRunnerTexts texts;
        texts.key = key;
        if (!delta || runner->ladderName.changed()) {
            f.fields |= Figures::kNames;
            texts.name = runner->get_ladderName();
            texts.jockey = runner->jockeyName.peek();
            texts.form = runner->form.peek();
        }
        if (!delta || runner->ladderLtp.changed()) {
            f.fields |= Figures::kLtp;
            f.ltp = {runner->get_ladderLtp()};
            const double price = runner->get_mLastPriceMatched();
            const double percent = price != 0 ? 100 / price : 0;
            if (price != 0 && std::isfinite(percent) && std::fabs(percent) < 1e9) {
                f.hasPercent = true;
                f.percent = static_cast<long>(percent);
            }
        }
        if (!delta || runner->ladderLtpColor.changed()) {
            f.fields |= Figures::kLtpColor;
            runner->get_ladderLtpColor();
            f.colour = colour;  // the value just stored
        }
        if (!delta || runner->ladderBackPrice.changed()) {
            f.fields |= Figures::kBackPrice;
            f.backPrice = {runner->get_ladderBackPrice()};
        }
        if (!delta || runner->ladderLayPrice.changed()) {
            f.fields |= Figures::kLayPrice;
            f.layPrice = {runner->get_ladderLayPrice()};
        }
        f.withdrawn = runner->removed;
        if (!delta || runner->onLadder.changed()) {
            f.fields |= Figures::kOnLadder;
            f.onLadder = runner->get_onLadder();
            for (int slot = 0; slot < kSlots && slotsFound < kSlots; ++slot) {
                if (market.ladders[static_cast<size_t>(slot)].selectionId.peek() == key) {
                    ++slotsFound;
                    f.slot = slot;
                    break;
                }
            }
        }
        memo.appendRunner(list, position++, texts, f);
    }
}

// The call rates after the status block: calls a minute, bet calls an hour,
// the average call time and its light.
void appendRates(std::string& out, pelkBetfairNg& client, const pelkMarket& market)
{
    int calls = 0;
    double average = 0;
    client.throttle()->getStats(market.marketId, calls, average);
    const long api =
        std::isfinite(average) && std::fabs(average) < 1e15 ? static_cast<long>(average) : 0;
    out += "<rpm>";
    AppendInteger(out, calls);
    out += "</rpm><betRph>";
    AppendInteger(out, client.getAPIBetCallsPerHourCount());
    out += "</betRph><api>";
    AppendInteger(out, api);
    out += "</api><apiLights>";
    out += api > 1000 ? "red" : api > 500 ? "yellow" : "green";
    out += "</apiLights>";
}

// The market's bets text when it is a full reply or differs from
// betsSent. Bet lists and a runners' text found unchanged since the ladder
// last stored betsSent (by their change numbers) are neither copied nor
// compared: the lists run to megabytes at thousands of bets, the runners'
// text to some 10 KB at 40 runners.
void appendBets(std::string& body, pelkMarket& market, const ovviews::OVBetsPieces& bets,
                bool delta)
{
    OVBetListsCache::Sent& sent = OVBetListsCache::of(market).ladderSent;
    if (delta && sent.valid && sent.listsAt == bets.listsAt && sent.runnersAt == bets.runnersAt
        && sent.tools == bets.tools && sent.refusals == bets.refusals
        && sent.wallets == bets.wallets)
        return;
    std::string text;
    bets.appendTo(text);
    if (!delta || text != market.betsSent) {
        body += text;
        market.betsSent = std::move(text);
    }
    sent.valid = true;
    sent.listsAt = bets.listsAt;
    sent.runnersAt = bets.runnersAt;
    sent.tools = bets.tools;
    sent.refusals = bets.refusals;
    sent.wallets = bets.wallets;
}

}  // namespace

std::atomic<bool> ovviews::ladderBuildThrows{false};

void ovviews::appendLadderPricesXML(std::string& out, pelkMarket* market, int rowCount,
                                    const std::string& ladderHedge, std::string* topRows,
                                    std::string& status, bool delta)
{
    if (ladderBuildThrows.load())
        throw std::runtime_error("ladder builder test failure");
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    MarketUnlock hold(*market);

    // Reserved from the size of this thread's last body of the same kind,
    // with room for the end of the reply frame the request puts around it.
    thread_local size_t tLastSize[2] = {0, 0};
    size_t& lastSize = tLastSize[delta ? 1 : 0];
    std::string& body = out;
    const size_t bodyStart = body.size();
    body.reserve(bodyStart + lastSize + kFrameRoom);
    if (!delta) {
        market->set_loginStatus(client->isLoggedIn() ? "login" : "logout");
        body += "<loginStatus>" + market->get_loginStatus() + "</loginStatus>";
    }
    const size_t loginEnd = body.size();

    const size_t runnersStart = body.size();
    body += "<runners>";
    appendRunnerList(body, *market, delta);
    if (body.size() == runnersStart + std::string_view("<runners>").size())
        body.resize(runnersStart);
    else
        body += "</runners>";

    const int mode = hedgeMode(ladderHedge);
    prepareBets(*market);
    OVBetsPieces bets;
    const size_t laddersStart = body.size();
    body += "<ladders>";
    {
        // One look at the bets for the bets text and all six slots, the
        // store held still meanwhile.
        pelkLockHold betsHold(market->bets->betsLock, "getLadderPricesXML");
        OVBetListsCache::Pinned pinned(*market);
        getBetsPieces(*market, bets);
        static const std::string kNoTopRow;
        for (int slot = 0; slot < kSlots; ++slot)
            appendLadderSlotXML(body, *market, slot, rowCount,
                                topRows != nullptr ? topRows[slot] : kNoTopRow, mode, delta);
    }
    if (body.size() == laddersStart + std::string_view("<ladders>").size())
        body.resize(laddersStart);
    else
        body += "</ladders>";
    appendBetsWallets(bets.wallets);

    if (market->inPlayText == "false")
        market->inPlayText =
            client->isInPlayMarket(market->marketId, market->exchangeId) ? "true" : "false";
    market->set_ladderInPlay(market->inPlayText);
    if (!delta || market->ladderInPlay.changed()) {
        body += "<inPlay>";
        body += market->get_ladderInPlay();
        body += "</inPlay>";
    }

    market->set_ladderTotalAmountMatched(market->totalMatched);
    if (!delta || market->ladderTotalAmountMatched.changed()) {
        body += "<totalAmountMatched>";
        AppendMoney(body, market->get_ladderTotalAmountMatched(), market->mCurrencyCode.peek(), 15,
                    true, false);
        body += "</totalAmountMatched>";
    }

    std::string rates;
    appendRates(rates, *client, *market);
    std::string block;
    appendXMLElement(block, "marketState", market->get_mMarketStatusString());
    appendCountdown(block, *market, pelkClock::now(), market->inPlayText == "true");
    status.assign(block).append(rates);
    if (!delta || block != market->ladderHeaderSent) {
        market->ladderHeaderSent = block;
        body += status;
        const OVViewServices& app = OVViewServices::installed();
        body += "<operatingMode>";
        body += app.operatingMode();
        body += "</operatingMode><trainingWallet>";
        AppendMoney(body, app.trainingWallet(), std::string_view(), 15, true, true);
        body += "</trainingWallet>";
    }

    appendBets(body, *market, bets, delta);

    const std::string_view written(body.data() + bodyStart, body.size() - bodyStart);
    lastSize = written.size();
    if (delta && written == market->ladderReplySent)
        body.resize(bodyStart);
    else if (delta)
        market->ladderReplySent.assign(written);
    else
        // Only a full body starts with the login element, so no delta body
        // equals it, nor that element alone: kept in its stead, and the
        // whole body is not copied.
        market->ladderReplySent.assign(body, bodyStart, loginEnd - bodyStart);
}

std::string ovviews::getLadderPricesXML(pelkMarket* market, int rowCount, std::string ladderHedge,
                                        std::string* topRows, std::string& status, bool delta)
{
    std::string body;
    appendLadderPricesXML(body, market, rowCount, ladderHedge, topRows, status, delta);
    return body;
}
