// One ladder's bets: the runner's unmatched bets (then its waiting tools,
// bets in progress and its newest notice of a bet not placed, not sent or
// refused), its matched bets and the two unmatched totals. In
// delta mode only the parts that differ from what the ladder last sent;
// the sent copies live in the ladder, shared by every window polling it.
//
// Locks: the caller holds the market lock; betsLock around the two walks
// and the tools list (which nests the store's set inside it).
#include <optional>
#include <string>
#include <string_view>

#include "views/market_views.h"
#include "views/bets_cache.h"
#include "foundation/money.h"
#include "foundation/trace.h"
#include "foundation/xml_cdata.h"
#include "market/ladder.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

std::string sideText(int side) { return side == 1 ? "lay" : "back"; }

std::string betText(double size, double price)
{
    return "<betText><![CDATA[" + AsDecimal(size, true, -1, false) + " @ "
           + AsDecimal(price, false, -1, false) + "]]></betText></bet>";
}

// The runner's newest line of the bets view's last minute (a bet not placed,
// not sent or refused), for the ladder's message area; nothing when none.
void appendNewestNotice(std::string& out, const pelkMarket& market, const std::string& selectionId)
{
    const std::optional<std::string> text = market.betRefusals.newestFor(selectionId);
    if (!text)
        return;
    out += "<notice>";
    appendXMLCData(out, *text);
    out += "</notice>";
}

// A total's element: its tags, and the whole element for zero, the money
// form's blank and the common case, appended in one go.
struct TotalElement {
    std::string_view open;
    std::string_view close;
    std::string_view zero;
};
constexpr TotalElement kTotalBack{"<totalUnmatchedBack>", "</totalUnmatchedBack>",
                                  "<totalUnmatchedBack> </totalUnmatchedBack>"};
constexpr TotalElement kTotalLay{"<totalUnmatchedLay>", "</totalUnmatchedLay>",
                                 "<totalUnmatchedLay> </totalUnmatchedLay>"};

// "<name>total</name>" in the ladder's money form.
void appendTotal(std::string& out, const TotalElement& element, double amount)
{
    if (amount == 0) {
        out += element.zero;
        return;
    }
    out += element.open;
    AppendMoney(out, amount, std::string_view(), 8, false, false);
    out += element.close;
}

// The runner's unmatched bets (without its tools), its matched bets and
// the unmatched totals. Under betsLock.
void writeRunnerBets(pelkMarket& market, marketBets& store, const std::string& selectionId,
                     OVBetListsCache::Runner& out)
{
    out.unmatched.clear();
    out.matched.clear();
    out.totalBack = 0;
    out.totalLay = 0;
    for (auto it = store.betsById.rbegin(); it != store.betsById.rend(); ++it) {
        pelkBet* bet = it->second.get();
        if (bet == nullptr || !bet->refreshed || (bet->status != 4 && bet->status != 5)
            || bet->selectionId != selectionId)
            continue;
        if (bet->status == 4 && !bet->isOK2Display())
            continue;
        std::string lock = "unlock";
        if (market.inPlayText == "false")
            lock = "dislock";
        else if (bet->locked == 1)
            lock = "lock";
        out.unmatched += "<bet><betId>" + bet->getKey() + "</betId><betPlaced>"
                         + (bet->placed ? "true" : "false") + "</betPlaced><backOrLay>"
                         + sideText(bet->betType) + "</backOrLay><betLocked>" + lock
                         + "</betLocked>" + betText(bet->unmatchedSize, bet->price);
        (bet->betType == 1 ? out.totalLay : out.totalBack) += bet->unmatchedSize;
    }
    // A bet that stands several times in the time list is listed as often.
    for (auto it = store.matchesByTime.rbegin(); it != store.matchesByTime.rend(); ++it) {
        pelkBet* bet = store.betFind(it->second, false);
        if (bet == nullptr || bet->selectionId != selectionId || bet->status == 1
            || bet->status == 2 || bet->status == 4 || !bet->refreshed)
            continue;
        out.matched += "<bet><betId>" + bet->getKey() + "</betId><backOrLay>"
                       + sideText(bet->betType) + "</backOrLay>"
                       + betText(bet->matchedSize, bet->averagePriceMatched);
    }
}

// The runner's entry of the bet lists, its texts written again only when a
// bet changed since. Under betsLock.
OVBetListsCache::Runner& runnerLists(pelkMarket& market, marketBets& store,
                                     const std::string& selectionId)
{
    OVBetListsCache& lists = OVBetListsCache::of(market);
    if (!lists.pinned())
        lists.refresh(market);
    OVBetListsCache::Runner& runner = lists.runner(selectionId);
    if (runner.textsAt != lists.changes()) {
        writeRunnerBets(market, store, selectionId, runner);
        runner.textsAt = lists.changes();
    }
    return runner;
}

// The runner's tools and bets in progress (which end its unmatched list),
// then its newest notice. Under betsLock.
void appendToolsAndNotice(std::string& out, pelkMarket& market, const std::string& selectionId)
{
    out += ovviews::getBetTools(&market, selectionId);
    appendNewestNotice(out, market, selectionId);
}

}  // namespace

std::string ovviews::getLadderBets(pelkMarket* market, pelkLadder* ladder, bool delta)
{
    if (gTrace.beginLine(3))
        gTrace << "getLadderBets >>>" << std::endl;
    if (market == nullptr || ladder == nullptr)
        return std::string();
    const std::string selectionId = ladder->selectionId.peek();
    // A free slot has no runner: an empty selection would ask the tools
    // list for every runner's tools in the bets view's form.
    if (selectionId.empty())
        return std::string();
    std::string reply;
    double totalBack = 0;
    double totalLay = 0;
    {
        marketBets& store = *market->bets;
        pelkLockHold bets(store.betsLock, "getLadderBets");
        const OVBetListsCache::Runner& runner = runnerLists(*market, store, selectionId);
        std::string tools;
        appendToolsAndNotice(tools, *market, selectionId);
        totalBack = runner.totalBack;
        totalLay = runner.totalLay;

        // Texts the ladder sent from these very lists need no comparing
        // but for the tools that end its unmatched list.
        const bool known =
            ladder->betsSentAt == runner.textsAt && ladder->betsSentFor == selectionId;
        std::string& sentUnmatched = ladder->unmatchedBetsSent;
        const size_t listed = runner.unmatched.size();
        const bool unmatchedSame =
            sentUnmatched.size() == listed + tools.size()
            && (known || sentUnmatched.compare(0, listed, runner.unmatched) == 0)
            && sentUnmatched.compare(listed, std::string::npos, tools) == 0;
        const bool sendUnmatched = !delta || !unmatchedSame;
        const bool sendMatched = !delta || !(known || runner.matched == ladder->matchedBetsSent);
        // Room only for a reply with bets in it: most deltas have none.
        if (sendUnmatched || sendMatched)
            reply.reserve(runner.unmatched.size() + tools.size() + runner.matched.size() + 200);
        if (sendUnmatched) {
            sentUnmatched.assign(runner.unmatched);
            sentUnmatched += tools;
            reply += "<betsUnmatched>";
            reply += sentUnmatched;
            reply += "</betsUnmatched>";
        }
        if (sendMatched) {
            reply += "<betsMatched>";
            reply += runner.matched;
            reply += "</betsMatched>";
            ladder->matchedBetsSent = runner.matched;
        }
        ladder->betsSentAt = runner.textsAt;
        ladder->betsSentFor = selectionId;
    }

    if (!delta || totalBack != ladder->sentTotalUnmatchedBack) {
        ladder->sentTotalUnmatchedBack = totalBack;
        appendTotal(reply, kTotalBack, totalBack);
    }
    if (!delta || totalLay != ladder->sentTotalUnmatchedLay) {
        ladder->sentTotalUnmatchedLay = totalLay;
        appendTotal(reply, kTotalLay, totalLay);
    }
    if (gTrace.beginLine(3))
        gTrace << "getLadderBets <<<" << std::endl;
    return reply;
}

void ovviews::appendFullLadderBets(std::string& out, pelkMarket& market,
                                   const std::string& selectionId)
{
    if (gTrace.beginLine(3))
        gTrace << "appendFullLadderBets >>>" << std::endl;
    if (selectionId.empty())
        return;
    double totalBack = 0;
    double totalLay = 0;
    {
        marketBets& store = *market.bets;
        pelkLockHold bets(store.betsLock, "appendFullLadderBets");
        const OVBetListsCache::Runner& runner = runnerLists(market, store, selectionId);
        out += "<betsUnmatched>";
        out += runner.unmatched;
        appendToolsAndNotice(out, market, selectionId);
        out += "</betsUnmatched><betsMatched>";
        out += runner.matched;
        out += "</betsMatched>";
        totalBack = runner.totalBack;
        totalLay = runner.totalLay;
    }
    appendTotal(out, kTotalBack, totalBack);
    appendTotal(out, kTotalLay, totalLay);
    if (gTrace.beginLine(3))
        gTrace << "appendFullLadderBets <<<" << std::endl;
}
