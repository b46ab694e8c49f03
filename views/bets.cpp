// The bets view of a market: unmatched bets (then the waiting tools),
// matched bets, each runner's profit and loss and projected starting-price
// figures, the account currency and the two wallets. Standalone it finds
// and locks the market itself; embedded in the market and ladder polls the
// caller holds the market lock.
//
// Locks: the market lock; positions take betsLock and positionsLock and let
// go; then betsLock for the walks (the tools list nests the store's set
// inside it). The wallets and the currency are read under the exchange
// client's own locks, after a standalone view released the market.
#include <cmath>
#include <cstddef>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "views/market_views.h"
#include "views/bets_cache.h"
#include "views/runner_walk.h"
#include "views/view_services.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/trace.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "market/bet_id.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "trading/positions.h"

namespace {

constexpr const char* kNotFoundReply = ovFixedReply<1, "Market not found">;

std::string sideText(int side) { return side == 1 ? "lay" : "back"; }

// Whole numbers from 1000 up, else the given money text.
std::string largeOr(double value, std::string money)
{
    return std::fabs(value) >= 1000 ? AsDecimal(value, true, 999, false) : money;
}

class BetsWriter {
public:
    explicit BetsWriter(pelkMarket& market)
        : mMarket(market),
          mCurrency(market.mCurrencyCode.peek())
    {
    }

    void writeUnmatched(std::string& out)
    {
        out += "<unmatched>";
        for (auto it = mMarket.bets->betsById.rbegin(); it != mMarket.bets->betsById.rend(); ++it) {
            pelkBet* bet = it->second.get();
            if (bet == nullptr || (bet->status != 4 && bet->status != 5))
                continue;
            if (bet->status == 4 && !bet->isOK2Display())
                continue;
            writeBetStart(out, *bet);
            const double pl = bet->unmatchedSize * (bet->price - 1) * (bet->betType == 1 ? -1 : 1);
            out += "<unplaced>false</unplaced><pl>"
                   + largeOr(pl, AsMoney(pl, mCurrency, -15, true, true)) + "</pl><stake>"
                   + largeOr(bet->unmatchedSize,
                             AsMoney(bet->unmatchedSize, mCurrency, 15, true, true))
                   + "</stake><price>" + AsDecimal(bet->price, true, 20, false) + "</price><lock>"
                   + lockText(*bet) + "</lock>";
            const auto moved = mMarket.bets->movedFrom.find(bet->betId);
            if (moved != mMarket.bets->movedFrom.end())
                out += "<movedFrom>" + betIdToString(moved->second) + "</movedFrom>";
            out += "</bet>";
        }
    }

    void writeMatched(std::string& out)
    {
        out += "<matched>";
        std::set<long long> listed;
        const auto& byTime = mMarket.bets->matchesByTime;
        for (auto it = byTime.rbegin(); it != byTime.rend(); ++it) {
            pelkBet* bet = mMarket.betFind(it->second, false);
            if (bet == nullptr || bet->status == 1 || bet->status == 2 || bet->status == 4
                || !bet->refreshed)
                continue;
            // The same bet object: its price and size cannot differ from
            // the listing a moment ago under the same lock.
            if (!listed.insert(bet->betId).second)
                continue;
            writeBetStart(out, *bet);
            out += "<price>" + AsDecimal(bet->averagePriceMatched, true, 20, false)
                   + "</price><stake>"
                   + largeOr(bet->matchedSize, AsMoney(bet->matchedSize, mCurrency, 15, true, true))
                   + "</stake><pl>"
                   + largeOr(bet->winAmount, AsMoney(bet->winAmount, mCurrency, 15, true, true))
                   + "</pl></bet>";
        }
        out += "</matched>";
    }

    // The refusals of the last minute, oldest first (nothing when none): a
    // tool's own bet has no click to answer, so its refusal shows here.
    void writeRefusals(std::string& out)
    {
        const std::vector<pelkBetRefusal> refusals = mMarket.betRefusals.recent(pelkClock::now());
        if (refusals.empty())
            return;
        out += "<refusals>";
        for (const pelkBetRefusal& refusal : refusals) {
            out += "<refusal>";
            appendXMLElement(out, "runnerId", refusal.selectionId);
            out += "<runnerName>";
            const auto runner = mMarket.runners.find(refusal.selectionId);
            appendXMLCData(out, runner != mMarket.runners.end() ? runner->second.name.peek() : "");
            out += "</runnerName><betId>";
            if (refusal.betId != 0)
                out += betIdToString(refusal.betId);
            out += "</betId>";
            appendXMLElement(out, "text", refusal.text);
            out += "</refusal>";
        }
        out += "</refusals>";
    }

    // Brings the lists' runners' entries (their profit and loss, when
    // listed, and their projected starting prices) up to the figures read
    // now, by place in the display order.
    void walkRunners(OVBetsTail& tail)
    {
        tail.begin(mCurrency);
        const bool oneWinner = mMarket.numberOfWinners == 1;
        OVRunnerWalk walk(mMarket.runners);
        for (const auto& [position, key] : mMarket.displayOrder) {
            const pelkRunners& runner = walk.at(key);
            OVBetsTail::Figures figures;
            figures.listed =
                oneWinner || runner.layStakeMatched != 0 || runner.backStakeMatched != 0;
            if (figures.listed) {
                figures.pl.value = oneWinner ? runner.marketProfitIfWin : runner.runnerProfitIfWin;
                figures.worstCase.value = runner.runnerProfitIfLose;
            }
            figures.spStake.value = runner.spBackStakeTaken;
            figures.spLiability.value = runner.spLayLiabilityTaken;
            const double actual = runner.mActualSPPrice.peek();
            figures.spPrice.value = actual != 0 ? actual : runner.mFarSPPrice.peek();
            tail.add(key, runner.name.peek(), figures,
                     [this](OVBetsTail::Entry& entry) { formatRunner(entry); });
        }
        tail.end();
    }

private:
    // The two texts of the entry's key, name and figures, in the currency.
    void formatRunner(OVBetsTail::Entry& entry) const
    {
        const OVBetsTail::Figures& figures = entry.figures;
        std::string& out = entry.profitAndLoss;
        out.clear();
        if (figures.listed) {
            out += "<runner>";
            appendIdentity(out, entry.key, entry.name);
            out += "<pl>";
            AppendMoney(out, figures.pl.value, mCurrency, -15, true, true);
            out += "</pl><worstCase>";
            AppendMoney(out, figures.worstCase.value, mCurrency, -15, true, true);
            out += "</worstCase></runner>";
        }
        std::string& sp = entry.projected;
        sp = "<runner>";
        appendIdentity(sp, entry.key, entry.name);
        sp += "<stake>";
        AppendMoney(sp, figures.spStake.value, mCurrency, -15, true, false);
        sp += "</stake><liability>";
        AppendMoney(sp, figures.spLiability.value, mCurrency, -15, true, false);
        sp += "</liability><percentage>";
        AppendDecimal(sp, figures.spPrice.value, true, -1, false);
        sp += "</percentage><backOrLay>back</backOrLay></runner>";
    }

    static void appendIdentity(std::string& out, const std::string& key, const std::string& name)
    {
        out += "<runnerId>";
        out += key;
        out += "</runnerId><runnerName>";
        appendXMLCData(out, name);
        out += "</runnerName>";
    }

    void writeBetStart(std::string& out, const pelkBet& bet)
    {
        out += "<bet>" + prefix() + "<betId>" + bet.getKey() + "</betId><backOrLay>"
               + sideText(bet.betType) + "</backOrLay><runnerId>" + bet.selectionId
               + "</runnerId><runnerName>";
        appendXMLCData(out, mMarket.runners[bet.selectionId].name.peek());
        out += "</runnerName>";
    }

    // The market's elements every bet starts with, written at the first
    // bet: most polls write no list.
    const std::string& prefix()
    {
        if (mPrefix.empty())
            ovviews::appendBetMarketElements(mPrefix, mMarket);
        return mPrefix;
    }

    std::string lockText(const pelkBet& bet) const
    {
        if (mMarket.inPlayText != "true")
            return "dislock";
        return bet.locked == 1 ? "lock" : "unlock";
    }

    pelkMarket& mMarket;
    const std::string mCurrency;
    std::string mPrefix;
};

// A wallet element; a wallet of 0 is written as money, never as the blank
// of a zero amount.
void appendWallet(std::string& out, std::string_view name, double amount)
{
    out += '<';
    out += name;
    out += '>';
    const size_t start = out.size();
    AppendMoney(out, amount, std::string_view(), 15, true, true);
    if (out.compare(start, std::string::npos, " ") == 0) {
        out.resize(start);
        out += "<![CDATA[0.00]]>";
    }
    out += "</";
    out += name;
    out += '>';
}

bool simulatedBetsEnd(const pelkMarket& market)
{
    return (market.inPlayText == "true" && market.inPlaySince > 0
            && market.mInPlayDelay.peek() == 0)
           || market.statusCode == pelkMarket::kStatusClosed;
}

// Releases a market the view locked itself, on every way out.
class StandaloneRelease {
public:
    explicit StandaloneRelease(pelkMarket* market)
        : mMarket(market)
    {
    }
    ~StandaloneRelease() { release(); }
    StandaloneRelease(const StandaloneRelease&) = delete;
    StandaloneRelease& operator=(const StandaloneRelease&) = delete;
    void release()
    {
        if (mMarket != nullptr)
            mMarket->unlock("getBets");
        mMarket = nullptr;
    }

private:
    pelkMarket* mMarket;
};

}  // namespace

void ovviews::prepareBets(pelkMarket& market)
{
    ovtrading::calculatePositions(&market, false);
    if (OVViewServices::installed().trainingMode() && simulatedBetsEnd(market))
        pelkMarketServices::cancelAllSimulatedBets(market);
}

void ovviews::getBetsPieces(pelkMarket& market, OVBetsPieces& out)
{
    BetsWriter writer(market);
    {
        pelkLockHold bets(market.bets->betsLock, "getBets");
        // The two bet lists are written again only when a bet they show
        // changed; the tools, refusals and positions every time.
        OVBetListsCache& lists = OVBetListsCache::of(market);
        if (!lists.pinned())
            lists.refresh(market);
        if (lists.textsAt != lists.changes()) {
            lists.unmatched.clear();
            writer.writeUnmatched(lists.unmatched);
            lists.matched.clear();
            writer.writeMatched(lists.matched);
            lists.textsAt = lists.changes();
        }
        out.unmatched = &lists.unmatched;
        out.matched = &lists.matched;
        out.listsAt = lists.textsAt;
        out.tools = getBetTools(&market, std::string());
        out.tools += "</unmatched>";
        out.refusals.clear();
        writer.writeRefusals(out.refusals);
        writer.walkRunners(lists.tail);
        out.runners = &lists.tail.text();
        out.runnersAt = lists.tail.changes();
    }
}

void ovviews::appendBetMarketElements(std::string& out, const pelkMarket& market)
{
    out += "<exchangeId>";
    AppendInteger(out, market.exchangeId);
    out += "</exchangeId><marketId>";
    AppendInteger(out, market.marketId);
    out += "</marketId><marketName>";
    appendXMLCData(out, market.mName.peek());
    out += "</marketName>";
}

void ovviews::appendBetsWallets(std::string& out)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    double uk = 0;
    double aus = 0;
    client->getBalances(uk, aus);
    appendXMLElement(out, "currencyCode", client->currencyCode());
    appendWallet(out, "ukWallet", uk);
    appendWallet(out, "ausWallet", aus);
}

std::string ovviews::getBets(std::string marketId, std::string exchangeId, pelkMarket* market)
{
    if (gTrace.beginLine(3))
        gTrace << "getBets >>>" << std::endl;
    const bool standalone = market == nullptr;
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    if (standalone) {
        market = client->marketFind("getBets", AsId(marketId), AsIntId(exchangeId), false);
        if (market == nullptr)
            return kNotFoundReply;
    }
    StandaloneRelease release(standalone ? market : nullptr);

    std::string reply;
    if (standalone)
        reply = kOVRSuccessHead;
    {
        OVBetsPieces pieces;
        prepareBets(*market);
        getBetsPieces(*market, pieces);
        pieces.appendTo(reply);
    }
    release.release();

    appendBetsWallets(reply);
    if (standalone)
        reply += "</OVR>";
    if (gTrace.beginLine(3))
        gTrace << "getBets " << reply << std::endl;
    if (gTrace.beginLine(3))
        gTrace << "getBets <<<" << std::endl;
    return reply;
}
