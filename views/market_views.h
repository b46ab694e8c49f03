#pragma once
// The market views' replies to the browser: each function is the body of
// the OVApp member of the same name, which forwards here; each states its
// contract below (locks held on entry, reply form). What the views need of
// the application comes through views/view_services.h.
//
// Files: account_status.cpp, account_status_closed.cpp,
// active_bet_markets.cpp, bet_tools_list.cpp, bets.cpp, bets_ladder.cpp,
// event_market.cpp, event_market_data.cpp, ladder_request.cpp,
// ladder_slots.cpp, ladder_view.cpp, login_status.cpp, market_grid.cpp,
// market_info.cpp, market_sort.cpp, menu.cpp, next_race.cpp, runners.cpp,
// runners_silk.cpp, search.cpp.
#include <atomic>
#include <cstdint>
#include <string>

struct bfMenuGetSportsMarketResult;
class pelkEvents;
class pelkLadder;
class pelkMarket;

namespace ovviews {

// ---- market grid, bets and tools ------------------------------------------
// The grid reply of a market; takes and releases the market lock itself.
// Each runner's text is kept with the values it shows
// (views/market_grid_runner.h) and written again only when they change.
std::string getMarketPrices(std::string marketId, std::string exchangeId, bool delta,
                            std::string uniqueId);
// The waiting tools and unlinked bets in progress of a market: the long
// form for an empty selection, else the one-line form of that runner. The
// caller holds the market lock; takes the store's lock set.
std::string getBetTools(pelkMarket* market, std::string selectionId);
// The market's bets, positions, wallets and currency. With a null market it
// looks the market up by the two texts, locks and releases it and wraps the
// reply in OVR; with a market the caller holds its lock and the reply has
// no wrapper. Reads the wallets with no market lock of its own held.
std::string getBets(std::string marketId, std::string exchangeId, pelkMarket* market);
// The bets text of a market the caller holds locked, in pieces: the two bet
// lists and the runners' text stay where the market keeps them (valid
// while the caller holds the market lock), so a view that finds them
// unchanged need not copy them. The text is unmatched + tools + matched +
// refusals + runners, then the wallets. The runners' text is kept with the
// values it shows, like the lists (views/bets_cache.h), and comes with a
// number that moves whenever it may differ.
struct OVBetsPieces {
    const std::string* unmatched = nullptr;
    std::string tools;  // the tools list and the end of the unmatched list
    const std::string* matched = nullptr;
    std::string refusals;                  // the last minute's refusals; mostly none
    const std::string* runners = nullptr;  // positions, projected starting prices
    std::string wallets;                   // filled by a caller that sends them with the rest
    uint64_t listsAt = 0;                  // the bet lists' change count when written
    uint64_t runnersAt = 0;                // the runners' text's change number
    void appendTo(std::string& out) const
    {
        out += *unmatched;
        out += tools;
        out += *matched;
        out += refusals;
        out += *runners;
        out += wallets;
    }
};
// What every bets text does first: positions computed, simulated bets of a
// market past their end cancelled. Takes the store's locks itself: call it
// with none of them held.
void prepareBets(pelkMarket& market);
// After prepareBets; under the store's betsLock it takes.
void getBetsPieces(pelkMarket& market, OVBetsPieces& out);
// The currency code and the two wallets that end a bets text.
void appendBetsWallets(std::string& out);
// The market's elements every listed bet and tool starts with: its
// exchange, id and name.
void appendBetMarketElements(std::string& out, const pelkMarket& market);
// One ladder's bets; with delta only the parts that differ from what the
// ladder last sent. The caller holds the market lock.
std::string getLadderBets(pelkMarket* market, pelkLadder* ladder, bool delta);
// What getLadderBets writes in full for the runner `selectionId`, appended
// to `out`: no ladder's sent copies are read or moved. The caller holds the
// market lock.
void appendFullLadderBets(std::string& out, pelkMarket& market, const std::string& selectionId);

// ---- ladder view -------------------------------------------------------------
// The ladder reply of a market: admits one ladder request at a time (another
// request for the market being served gets goAway; another market's waits
// in 54 ms steps), waits up to 17 pauses of 18 ms for fresh prices, and
// wraps the body. Call with no market lock held. topRows: the six slots'
// top-row texts, or null.
std::string getLadderPrices(long long marketId, int exchangeId, int rowCount,
                            std::string ladderHedge, std::string* topRows, bool delta,
                            std::string& uniqueId);
// The body (maybe empty in a delta); `status` becomes the status block.
// Takes the market lock itself; the caller keeps the market alive.
std::string getLadderPricesXML(pelkMarket* market, int rowCount, std::string ladderHedge,
                               std::string* topRows, std::string& status, bool delta);
// The same body appended to `out` (nothing appended when it is empty).
void appendLadderPricesXML(std::string& out, pelkMarket* market, int rowCount,
                           const std::string& ladderHedge, std::string* topRows,
                           std::string& status, bool delta);
// Slot 0..5; complete replies. dropLadder takes off whatever the slot holds.
std::string addLadder(std::string& market, std::string& exchange, std::string& selectionId,
                      int slot);
std::string dropLadder(std::string& market, std::string& exchange, std::string& selectionId,
                       int slot);

// ---- menu, search, runners and account ------------------------------------
// Replies in the front end's OVR form. None may be called with a market
// lock held: they look markets up, and the active-bets view takes the
// exchange client's active-bets lock, which comes before any market lock.
// The sports list (node "" or "0") or the client's items of a node; may
// start a watchdog first.
std::string getMenu(std::string& node);
std::string searchAllMarkets(std::string text);  // upper-cased for both searches
// Markets with current bets; asks the exchange at most once per interval of
// the application's markets-with-bets timer, under the client's active-bets
// lock.
std::string getActiveBetMarkets();
// Follows the market (created when missing), loads its catalogue and
// refreshes its prices first.
std::string getMarketRunners(std::string marketId, std::string exchangeId);
std::string getRunnerSilk(std::string marketId, std::string exchangeId, std::string selectionId);
// True when every market of the list (or `marketId` for an empty list) is
// closed and its bet history read; with no list and no market, the wallets
// (false).
bool isMarketClosed(std::string marketId, std::string exchangeId, std::string marketSummaryList,
                    std::string& reply);
std::string getAccountStatus();
// "<isLoggedIn>1</isLoggedIn>" or 0: the exchange client's flag, no call.
std::string loginStatusXml();

// ---- event views and market information -------------------------------------
// The event screen's combined poll: descriptions of the listed markets not
// yet described, their live figures (deltas unless `delta` is false), and
// for the ladder market its status block, the event ladder and the bets of
// all listed markets. Never fails. Call with no market lock held: it takes
// the application's current-market lock alone first, then the listed
// markets one at a time.
std::string getEventMarketData(bool delta, int rowCount, std::string ladderHedge, int topRow,
                               long long ladderMarketId, int exchangeId, int selectionId,
                               int asianLineId, std::string marketList, long long secondMarket,
                               std::string uniqueId);
// The markets of the requested market's event in ladder columns that fit
// `width` pixels; event id 0 resolves it from the market (created and
// loaded when missing). `height` is not consulted.
std::string getEventMarketInfo(long long eventId, long long marketId, int exchangeId, int width,
                               int height);
// Orders an event's catalogue entries into `result`; pure, no lock.
void sortMarkets(bfMenuGetSportsMarketResult& result, pelkEvents* entries, long long marketId,
                 int width, int height);
// Follows the market (created when missing) and loads its catalogue, up to
// three more times marketInfoRetryPauseMs apart. `flag` is unused.
std::string getMarketInfo(std::string marketText, std::string exchangeText, bool flag);
std::string getNextHorseRace();

// ---- test hooks --------------------------------------------------------------
// The ladder request's pauses (null: real sleeps).
extern std::atomic<void (*)(int)> ladderSleep;
// The ladder builder throws on every pass.
extern std::atomic<bool> ladderBuildThrows;
// The pause between getMarketInfo's attempts (monotonic milliseconds).
extern std::atomic<int> marketInfoRetryPauseMs;

}  // namespace ovviews
