// Settlement reports of closed markets: built on the bet-history worker,
// kept in the report map until the browser fetches them once.
//
// Locks: the current-market lock, the market lock (with the store's
// betsLock and positionsLock inside it) and the report-map lock are each
// taken on their own, never one under another.
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "views/report.h"
#include "views/runners.h"
#include "exchange/betfair_ng.h"
#include "exchange/closed_markets.h"
#include "foundation/id_text.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/text.h"
#include "foundation/timetext.h"
#include "foundation/trace.h"
#include "foundation/xml_text.h"
#include "market/dead_heat.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "net/socket.h"

namespace {

// Builds a settlement report for a closed market and later serves it to the browser.
// prepareClosedMarketStatsHtml works out title, runners and bets under the market's locks, then
// stores the finished report under a key of exchange and market id. getClosedMarketStats moves
// each requested report out of the map, joins their HTML and sends one page. Both drop the market
// as the current one on the way.
constexpr int kMoneyWidth = 15;
constexpr long kOddsWholeFrom = 20;
// addBets leaves out bets with any of these three statuses.
constexpr int kRefused = 1;
constexpr int kVoid = 2;
constexpr int kUnmatched = 4;
constexpr const char kNoResult[] = "No result was given: the bets are void";
constexpr const char kNotFoundPage[] =
    "<html><head></head><body><h1>Market not found</h1></body></html>";

std::string money(double value, const std::string& symbol)
{
    return AsHTMLMoney(value, symbol, kMoneyWidth, true, true);
}

// Strips the minus only when it is the first character; callers show the sign through the colour
// they pass beside the text.
std::string unsignedMoney(double value, const std::string& symbol)
{
    std::string text = money(value, symbol);
    if (text.size() > 1 && text[0] == '-')
        text.erase(0, 1);
    return text;
}

// Exchange 1 and market 123 give "1_123". The writer builds the key from numbers and the reader
// from the request's own text, so both must spell an id alike for the report to be found.
std::string reportKey(const std::string& exchangeId, const std::string& marketId)
{
    return exchangeId + "_" + marketId;
}

// The price and status workers stop on a market that is no longer current.
// Takes the current-market lock alone.
void clearCurrentMarketIf(OVApp& app, long long marketId, int exchangeId)
{
    std::lock_guard hold(app.mCurrentMarketMutex);
    if (app.mCurrentMarketId != marketId || app.mCurrentExchangeId != exchangeId)
        return;
    // Ids, market and bets change together under the lock, so no other holder of it sees an id of
    // 0 beside the old market.
    app.mCurrentMarketId = 0;
    app.mCurrentExchangeId = 0;
    app.mCurrentMarket.reset();
    app.mCurrentMarketBets = nullptr;
}

// Display time, the menu path's last part and the name, each as HTML text.
std::string reportTitle(pelkMarket& market)
{
    std::string title;
    if (const time_t shown = market.mMarketDisplayTime.peek(); shown != 0)
        title += TimeToHHMM(shown) + " ";
    const std::string& path = market.mMenuPath;
    // The part after the last backslash: "A\B\C" gives "C", and a path without a backslash is used
    // whole.
    const size_t last = path.rfind('\\');
    title += AsXMLText(last == std::string::npos ? path : path.substr(last + 1)) + " ";
    title += AsXMLText(market.mName.peek());
    return title;
}

// `resulted`: the exchange gave a result; else nothing is settled.
void addRunners(OVReport& report, pelkMarket& market, const std::string& symbol, bool resulted)
{
    for (const auto& [index, key] : market.displayOrder) {
        // A key missing from the map gets a default runner inserted here, so the caller must hold
        // the market lock.
        pelkRunners& runner = market.runners[key];
        if (runner.selectionId.peek().empty())
            runner.selectionId.store(key);
        const double ifWin = runner.marketProfitIfWin;
        // Without a result this column shows zero, which counts as green.
        const double settled = resulted ? runner.runnerProfitIfWin : 0;
        const double ifLose = runner.runnerProfitIfLose;
        // A loss of 5 in the first column is negated before formatting and shown as 5 in red; the
        // other two columns format the signed value and then lose the minus.
        report.addRunner(key, AsXMLText(runner.name.peek()),
                         money(ifWin < 0 ? -ifWin : ifWin, symbol), ifWin < 0 ? "red" : "green",
                         unsignedMoney(settled, symbol), settled < 0 ? "red" : "green",
                         unsignedMoney(ifLose, symbol), ifLose >= 0 ? "green" : "red",
                         runner.winner);
    }
}

// A selection the market doesn't know counts as not won; find, unlike the [] in addRunners, adds
// nothing to the map.
bool runnerWon(const pelkMarket& market, const std::string& key)
{
    const auto runner = market.runners.find(key);
    return runner != market.runners.end() && runner->second.winner;
}

// The matched bets, latest first, each once. The store's betsLock is held.
void addBets(OVReport& report, pelkMarket& market, const std::string& symbol)
{
    const marketBets& store = *market.bets;
    std::set<long long> reported;
    // A bet can have several entries here. Walking backwards meets its latest first, so a bet
    // matched at 10:00 and 10:05 is reported once, with 10:05.
    for (auto entry = store.matchesByTime.rbegin(); entry != store.matchesByTime.rend(); ++entry) {
        const long long betId = entry->second;
        if (reported.count(betId) != 0)
            continue;
        const auto found = store.betsById.find(betId);
        if (found == store.betsById.end() || !found->second)
            continue;
        const pelkBet& bet = *found->second;
        // The store may also hold bets of another market; those are skipped.
        if (bet.status == kRefused || bet.status == kVoid || bet.status == kUnmatched
            || bet.marketId != market.marketId)
            continue;
        reported.insert(betId);
        const bool lay = bet.betType == 1;
        const bool winner = runnerWon(market, bet.selectionId);
        // A lay bet wins when its runner does not: with a winning runner the back bet is marked
        // won and the lay bet lost.
        report.addBet(bet.selectionId, lay ? "lay" : "back",
                      AsDecimal(bet.averagePriceMatched, true, kOddsWholeFrom, false),
                      money(bet.size, symbol), unsignedMoney(bet.exposure, symbol),
                      TimeToHHMMSS(entry->first), lay ? !winner : winner);
    }
}

}  // namespace

// The caller must keep the market alive for the whole call, and its bet store must exist, since it
// is used without a test.
void OVApp::prepareClosedMarketStatsHtml(pelkMarket* market)
{
    if (market == nullptr)
        return;
    OVReport report;
    const std::string symbol = pelkBetfairNg::instance()->currencySymbol();
    // Done before the market lock is taken, because the current-market lock must not be nested
    // with it.
    clearCurrentMarketIf(*this, market->marketId, market->exchangeId);
    std::string key;
    {
        pelkLockHold marketHold(market->marketLock, "prepareClosedMarketStatsHtml");
        market->set_mCurrencyCode(symbol);
        // The bet history read inserts under betsLock without the market lock.
        pelkLockHold betsHold(market->bets->betsLock, "prepareClosedMarketStatsHtml");
        pelkLockHold positionsHold(market->bets->positionsLock, "prepareClosedMarketStatsHtml");
        calculateFinalPositions(market);

        // A market whose result never came is void: no bet won or lost.
        const bool resulted = marketHasResult(*market);
        // A void market has a result of 0, so it gets the "profit" style together with the text
        // that no result was given.
        const double result = resulted ? market->settledProfit : 0;
        // Read once, so that date and time cannot fall on different sides of midnight.
        const time_t now = pelkClock::now();
        report.setMarket(reportTitle(*market), resulted ? money(result, symbol) : kNoResult,
                         result >= 0 ? "profit" : "loss", StringDate(now), TimeToHHMM(now));
        // addRunners walks displayOrder, so it has to be filled first.
        fillDisplayOrder(*market);
        addRunners(report, *market, symbol, resulted);
        if (resulted)
            addBets(report, *market, symbol);
        key = reportKey(std::to_string(market->exchangeId), std::to_string(market->marketId));
    }
    // The market's locks are released by now. A report for the same key that was not yet fetched
    // is replaced.
    std::lock_guard hold(mReportsMutex);
    mReports.insert_or_assign(key, std::move(report));
}

namespace {

// The settled mark of a closed market's store, read under its locks.
bool hasSettledBets(pelkMarket& market)
{
    pelkLockHold marketHold(market.marketLock, "getClosedMarketStats");
    pelkLockHold betsHold(market.bets->betsLock, "getClosedMarketStats");
    return market.bets->hasBets;
}

}  // namespace

// marketId is used only when the list is empty or starts with an empty entry: marketId "12" with
// the list "34,56" reports 34 and 56.
void OVApp::getClosedMarketStats(std::string marketId, std::string exchangeId,
                                 std::string marketSummaryList, PELKSocket* socket)
{
    if (socket == nullptr)
        return;
    if (gTrace.beginLine(3))
        gTrace << "getClosedMarketStats >>>" << std::endl;
    std::vector<std::string> markets = SplitString(marketSummaryList, ",");
    if (markets.empty())
        markets.emplace_back();
    if (markets.front().empty())
        markets.front() = marketId;

    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    const int exchange = AsIntId(exchangeId);
    std::string body;
    int found = 0;
    {
        // Held over the whole pass, so two requests for the same list cannot split its reports
        // between them. The other locks are taken inside it, one after another.
        static PELKBaseMutex& lMutex = *new PELKBaseMutex;
        pelkLockHold pass(lMutex, "getClosedMarketStats");
        for (size_t j = 0; j < markets.size(); ++j) {
            // The reference keeps the market alive should the list prune it.
            const std::shared_ptr<pelkMarket> market =
                client->closedMarketList().marketFind(AsId(markets[j]), exchange);
            // The first market is shown even without settled bets; the later ones need them.
            if (!market || (j != 0 && !hasSettledBets(*market)))
                continue;
            std::optional<OVReport> stored;
            {
                std::lock_guard hold(mReportsMutex);
                if (auto entry = mReports.find(reportKey(exchangeId, markets[j]));
                    entry != mReports.end()) {
                    // Moved out and erased under the lock, so the HTML can be made after it is
                    // released.
                    stored.emplace(std::move(entry->second));
                    mReports.erase(entry);
                }
            }
            // A market whose report is gone, or was never built, still gets an empty one and
            // counts as found. A market listed twice therefore shows its stored report only the
            // first time.
            if (!stored)
                stored.emplace();
            clearCurrentMarketIf(*this, market->marketId, market->exchangeId);
            body += stored->asHtml();
            ++found;
        }
    }
    // Counts markets, not stored reports, so this page appears only when no listed market
    // qualified.
    if (found == 0) {
        socket->respondHTTP(200, "Success", "text/html", kNotFoundPage);
        return;
    }
    // A fresh report serves only to wrap the joined bodies in one page.
    const std::string page = OVReport().fullHtml(body);
    if (const std::string origin = ovReportOrigin(); origin.empty())
        socket->respondHTTP(200, "Success", "text/html", page);
    else
        socket->respondHTTP(200, "Success", "text/html", page, origin);
    if (gTrace.beginLine(3))
        gTrace << "getClosedMarketStats <<<" << std::endl;
}
