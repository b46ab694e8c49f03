#pragma once
// The market views' replies to the browser: each function is the body of
// the OVApp member of the same name, which forwards here (app/app.h states
// each contract: locks held on entry, reply form). What the views need of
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
// The grid locks the market itself; each runner's text is kept with the
// values it shows (views/market_grid_runner.h) and written again only when
// they change.
std::string getMarketPrices(std::string marketId, std::string exchangeId, bool delta,
                            std::string uniqueId);
std::string getBetTools(pelkMarket* market, std::string selectionId);
std::string getBets(std::string marketId, std::string exchangeId, pelkMarket* market);
// The bets text of a market the caller holds locked, in pieces: the two bet
// lists stay where the market keeps them (valid while the caller holds the
// market lock), so a view that finds them unchanged need not copy them.
// The text is unmatched + tools + matched + tail, then the wallets. The
// runners' part of the tail is kept with the values it shows, like the
// lists (views/bets_cache.h).
struct OVBetsPieces {
    const std::string* unmatched = nullptr;
    std::string tools;  // the tools list and the end of the unmatched list
    const std::string* matched = nullptr;
    std::string tail;      // refusals, positions, projected starting prices
    uint64_t listsAt = 0;  // the bet lists' change count when written
    void appendTo(std::string& out) const
    {
        out += *unmatched;
        out += tools;
        out += *matched;
        out += tail;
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
std::string getLadderBets(pelkMarket* market, pelkLadder* ladder, bool delta);

// ---- ladder view -------------------------------------------------------------
std::string getLadderPrices(long long marketId, int exchangeId, int rowCount,
                            std::string ladderHedge, std::string* topRows, bool delta,
                            std::string& uniqueId);
std::string getLadderPricesXML(pelkMarket* market, int rowCount, std::string ladderHedge,
                               std::string* topRows, std::string& status, bool delta);
std::string addLadder(std::string& market, std::string& exchange, std::string& selectionId,
                      int slot);
std::string dropLadder(std::string& market, std::string& exchange, std::string& selectionId,
                       int slot);

// ---- menu, search, runners and account ------------------------------------
std::string getMenu(std::string& node);
std::string searchAllMarkets(std::string text);
std::string getActiveBetMarkets();
std::string getMarketRunners(std::string marketId, std::string exchangeId);
std::string getRunnerSilk(std::string marketId, std::string exchangeId, std::string selectionId);
bool isMarketClosed(std::string marketId, std::string exchangeId, std::string marketSummaryList,
                    std::string& reply);
std::string getAccountStatus();
// "<isLoggedIn>1</isLoggedIn>" or 0: the exchange client's flag, no call.
std::string loginStatusXml();

// ---- event views and market information -------------------------------------
std::string getEventMarketData(bool delta, int rowCount, std::string ladderHedge, int topRow,
                               long long ladderMarketId, int exchangeId, int selectionId,
                               int asianLineId, std::string marketList, long long secondMarket,
                               std::string uniqueId);
std::string getEventMarketInfo(long long eventId, long long marketId, int exchangeId, int width,
                               int height);
void sortMarkets(bfMenuGetSportsMarketResult& result, pelkEvents* entries, long long marketId,
                 int width, int height);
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
