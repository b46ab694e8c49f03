// The market grid: the front end's most frequent poll. Per runner the last
// traded price, traded money, position, green-up and the five best prices
// a side; per market the hedge block, state, book percentages, call
// figures, countdown, login status, mode and wallet. Delta replies carry
// what changed since the grid last wrote it (kept in the runners), and
// every third delta request of a market goes in full. Each runner's values
// are read on every poll; its text and its hedge bets' texts are kept with
// them (views/market_grid_runner.h) and formatted again when they change.
//
// Locks: the market lock from the look-up to the end (it also guards the
// kept texts); inside it, briefly and one at a time, mActiveWindowMutex and
// the store's progressLock.
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "views/market_views.h"
#include "views/view_services.h"
#include "views/countdown.h"
#include "views/market_grid_runner.h"
#include "exchange/betfair_ng.h"
#include "exchange/closed_markets.h"
#include "exchange/throttle.h"
#include "foundation/id_text.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/trace.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "market/ladder_prices.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "trading/trading_state.h"

namespace {

// Returned in place of a built reply when the look-up finds no open market but the client's closed
// list knows it. It has no runner elements, only zero call figures, a red light and the state
// closed.
constexpr const char* kClosedReply = ovFixedReply<
    0, "",
    "<hour>0</hour><rpm>0</rpm><api>0</api><apiLights>red</apiLights><betRph>0</betRph>"
    "<marketState>closed</marketState>">;
constexpr const char* kNotFoundReply = ovFixedReply<-2, "Cannot find market in market array">;
// Price levels with less money than this are passed over, so the slots show the best levels with
// at least 2.0 on offer, not the best levels of all.
constexpr double kSmallestOffer = 2.0;
constexpr int kSlots = 10;
// The ten slots run from the worst back price to the worst lay price: 0 to 4 are back, 5 to 9 lay,
// and the two best prices meet in the middle at 4 and 5.
constexpr int kBestBackSlot = 4;
constexpr int kBestLaySlot = 5;

void appendTwoDecimals(std::string& out, double value)
{
    AppendDecimal(out, value, true, -1, false);
}

// Releases the market on every way out.
class MarketRelease {
public:
    // Takes no lock itself: it must be made only once the look-up has handed the market over
    // locked, and made straight away so that no return or exception in between leaves the lock
    // held.
    explicit MarketRelease(pelkMarket& market)
        : mMarket(market)
    {
    }
    ~MarketRelease() { mMarket.unlock("getMarketPrices"); }
    MarketRelease(const MarketRelease&) = delete;
    MarketRelease& operator=(const MarketRelease&) = delete;

private:
    pelkMarket& mMarket;
};

// The hedge block's running state over the runners.
struct HedgeBlock {
    std::string bets;
    std::string plusBets;
    // Both totals take in the amount of every runner walked, whether or not calculateHedge offered
    // a bet for it.
    double ltpTotal = 0;
    double plusTotal = 0;
    // The two seen flags rise with the first runner that has a hedge bet and stay up for the
    // runners after it. They decide whether a total is coloured or black.
    bool ltpSeen = false;
    bool plusSeen = false;
    int offset = 0;
};

// Black means that no hedge stands behind the total. With one seen, a total of exactly 0 counts as
// green, and only a negative one is red.
const char* hedgeColour(bool seen, double total)
{
    if (!seen)
        return "black";
    return total < 0 ? "red" : "green";
}

// AppendMoney's text gives the blank for exactly these (two decimals).
bool blankMoney(double amount) { return amount == 0 || !std::isfinite(amount); }

// Zero, negative and non-finite percentages write nothing, which leaves the CDATA section around
// them empty.
void appendBookPercent(std::string& out, double percent)
{
    if (percent > 0 && std::isfinite(percent))
        appendTwoDecimals(out, percent);
}

// Builds one reply for one poll, with the market lock held throughout. Each runner's pass first
// gathers figures and due bits and updates the sent values kept in the runner, then lets the memo
// turn them into text; meanwhile the hedge totals and hedge bets pile up in mHedge and are written
// after the last runner. It holds references to the market, client and reply, so it must not
// outlive them.
class GridBuilder {
    using Figures = OVGridRunnerFigures;

public:
    // Currency and training mode are read once here, so that all runners of a reply are treated
    // alike even if the mode is switched while it is built.
    GridBuilder(pelkMarket& market, pelkBetfairNg& client, bool delta, std::string& reply)
        : mMarket(market),
          mClient(client),
          mDelta(delta),
          mReply(reply),
          mCurrency(market.mCurrencyCode.peek()),
          mTraining(OVViewServices::installed().trainingMode()),
          mMemo(OVGridTextMemo::of(market))
    {
    }

    // Expects the success head to be in the reply already. The order of the steps matters: the
    // runners fill mHedge, the check for bets in progress may then lower its flags, and only after
    // that is the hedge block written.
    void build()
    {
        // Read once, so that each runner is hedged at the same offset and the block reports the
        // very offset that was used.
        mHedge.offset = ovtrading::state().mHedgeLtpOffset.load();
        if (mMarket.runners.empty()) {
            // Assignment, not appending: the success head and the uniqueId element written by the
            // caller are replaced by this head, and appendSession then closes the reply.
            mReply = ovReplyHead(0, "There are no runners");
            appendSession();
            return;
        }
        mReply += "<runners>";
        std::size_t place = 0;
        for (const auto& [position, key] : mMarket.displayOrder) {
            pelkRunners& runner = mMarket.runners[key];
            // A runner whose selection id is still empty takes the key it is filed under.
            if (runner.selectionId.peek().empty())
                runner.selectionId.store(key);
            appendRunner(runner, key, place++);
        }
        mMemo.keep(place);
        dropHedgesWhileBetsAreInProgress();
        mReply += "</runners>";
        appendHedgeBlock();
        appendMarketState();
        appendPacing();
        // Must follow appendMarketState, which sets mInPlay; before that the string is empty and
        // the countdown would be told that the market is not in play.
        appendCountdown(mReply, mMarket, pelkClock::now(), mInPlay == "true");
        appendSession();
    }

private:
    // Reads the runner's figures, updating what the grid last sent, then
    // appends their text (kept by the memo while they stay the same).
    void appendRunner(pelkRunners& runner, const std::string& key, std::size_t place)
    {
        Figures figures;
        // Peeked rather than read through the getter, so the price is at hand for the hedge sums
        // without disturbing the changed flag tested next.
        const double ltp = runner.mLastPriceMatched.peek();
        if (!mDelta || runner.mLastPriceMatched.changed()) {
            // Called for its effect on the flag: the getter lowers it, so the next delta leaves
            // the price out unless it has changed again.
            runner.get_mLastPriceMatched();
            figures.due |= Figures::kLtp;
            figures.ltp.value = ltp;
            const double percent = ltp != 0 ? 100 / ltp : 0;
            // A price of 4.0 gives 25 and 3.0 gives 33, as the fraction is cut off. With no price,
            // or one so small that the result reaches 1e9, the price is still due but the
            // percentage is not; the bound also keeps the cast within range.
            if (ltp != 0 && std::isfinite(percent) && std::fabs(percent) < 1e9) {
                figures.due |= Figures::kPercent;
                figures.percent = static_cast<long>(percent);
            }
        }
        if (!mDelta || runner.mTotalAmountMatched.changed()) {
            figures.due |= Figures::kMatched;
            figures.matched.value = runner.get_mTotalAmountMatched();
        }
        if (runner.removed)
            figures.due |= Figures::kWithdrawn;
        readLiability(runner, figures);
        readHedges(runner, key, place, ltp, figures);
        readPrices(runner, figures);
        // Full replies alone carry the lock figure. It is active for any in-play text other than
        // "false".
        if (!mDelta)
            figures.due |= mMarket.inPlayText == "false" ? Figures::kLock
                                                         : Figures::kLock | Figures::kLockActive;
        // Full and delta texts of a runner are kept under separate numbers, so that the two kinds
        // of poll do not displace each other's text: place 3 uses 6 for full and 7 for delta.
        mMemo.appendRunner(mReply, 2 * place + (mDelta ? 1 : 0), figures, key, mCurrency);
    }

    void appendHedgeBet(std::string& out, std::size_t place, const std::string& key,
                        const std::string& side, double stake, double price)
    {
        // The same mHedgeBet is filled anew for each bet, so every field has to be set here or the
        // value of the bet before would remain.
        mHedgeBet.marketId = mMarket.marketId;
        mHedgeBet.exchangeId = mMarket.exchangeId;
        mHedgeBet.side = side;
        mHedgeBet.stake.value = stake;
        mHedgeBet.price.value = price;
        mMemo.appendHedgeBet(out, place, mHedgeBet, key);
    }

    void readLiability(pelkRunners& runner, Figures& figures)
    {
        if (mDelta && runner.marketProfitIfWin == runner.marketProfitIfWinSent)
            return;
        // In a market with one winner the figure is the market's profit if this runner wins.
        // Otherwise it is the runner's own profit, and only once a back or lay stake has been
        // matched on it.
        if (mMarket.numberOfWinners == 1) {
            figures.due |= Figures::kLiabilityMoney;
            figures.liability.value = runner.marketProfitIfWin;
            runner.marketProfitIfWinSent = runner.marketProfitIfWin;
        } else if (runner.backStakeMatched != 0 || runner.layStakeMatched != 0) {
            figures.due |= Figures::kLiabilityMarked;
            figures.liability.value = runner.runnerProfitIfWin;
            runner.marketProfitIfWinSent = runner.runnerProfitIfWin;
        }
    }

    void readHedges(pelkRunners& runner, const std::string& key, std::size_t place, double ltp,
                    Figures& figures)
    {
        // At the last traded price.
        std::string side;
        double amount = 0;
        double stake = 0;
        double price = 0;
        const bool hedged = runner.calculateHedge(ltp, 0, side, amount, stake, price);
        mHedge.ltpTotal += amount;
        if (hedged) {
            mHedge.ltpSeen = true;
            // Hedge texts have their own numbering: even numbers for bets at the last traded
            // price, odd ones for bets at the offset. Place 3 uses 6 and 7.
            appendHedgeBet(mHedge.bets, 2 * place, key, side, stake, price);
            runner.hedgeColour = "red-green";
        } else {
            runner.hedgeColour = "grey";
        }

        // The green-up figures of the runner.
        runner.calculateHedge(0);
        if (!mDelta || runner.hedgeProfit != runner.hedgeProfitSent
            || runner.hedgeColour != runner.hedgeColourSent) {
            // The order of the cases matters. A blank profit with a stake still to place is sent
            // as an explicit zero, and this must be caught before the level case, which looks only
            // at the bet worked out at the last traded price.
            if (blankMoney(runner.hedgeProfit) && runner.hedgeStake != 0) {
                figures.due |= Figures::kHedgeZero;
            } else if (stake < 0.01 && (amount > 0.005 || amount < -0.005)) {
                // Already level: the result either way.
                figures.due |= Figures::kHedgeLevel;
                figures.hedge.value = amount;
                runner.hedgeColourSent = "grey";
            } else {
                figures.due |= Figures::kHedgeMoney;
                figures.hedge.value = runner.hedgeProfit;
                runner.hedgeColour = "red-green";
            }
            runner.hedgeProfitSent = runner.hedgeProfit;
            if (mHedge.ltpSeen && price > 1.0) {
                figures.due |= Figures::kHedgedPrice;
                figures.hedgedPrice.value = price;
            }
        }

        // At the offset from the last traded price.
        std::string plusSide;
        double plusAmount = 0;
        double plusStake = 0;
        double plusPrice = 0;
        // The same sum as at the last traded price, moved by the offset. It feeds only the plus
        // totals and plus bets, and none of the runner's own figures.
        const bool plusHedged =
            runner.calculateHedge(ltp, mHedge.offset, plusSide, plusAmount, plusStake, plusPrice);
        mHedge.plusTotal += plusAmount;
        if (plusHedged) {
            mHedge.plusSeen = true;
            appendHedgeBet(mHedge.plusBets, 2 * place + 1, key, plusSide, plusStake, plusPrice);
        }
    }

    void readPrices(pelkRunners& runner, Figures& figures)
    {
        std::array<double, kSlots> prices{};
        std::array<double, kSlots> money{};
        // Back: the highest price first, into slots 4 down to 0.
        int slot = kBestBackSlot;
        for (auto level = runner.backPrices.rbegin();
             level != runner.backPrices.rend() && slot >= 0; ++level) {
            // For back levels 3.0 with 50, 2.98 with 1.5 and 2.96 with 20, slot 4 gets 3.0 and
            // slot 3 gets 2.96. The level passed over uses up no slot, and slots 2 to 0 stay zero.
            if (level->second < kSmallestOffer)
                continue;
            // In training mode a back level is hidden while the runner has a simulated lay amount
            // at the same price; the lay side below mirrors this with simulated back amounts.
            if (mTraining && runner.simLayPrices[level->first] > 0)
                continue;
            prices[slot] = level->first;
            money[slot] = level->second;
            --slot;
        }
        // Lay: the lowest price first, into slots 5 up to 9.
        slot = kBestLaySlot;
        for (auto level = runner.layPrices.begin();
             level != runner.layPrices.end() && slot < kSlots; ++level) {
            if (level->second < kSmallestOffer)
                continue;
            if (mTraining && runner.simBackPrices[level->first] > 0)
                continue;
            prices[slot] = level->first;
            money[slot] = level->second;
            ++slot;
        }
        for (int i = 0; i < kSlots; ++i) {
            // An empty slot is due in every delta, even if it was empty last time; a filled one
            // only when its value differs from the one last sent. Price and money are judged
            // apart, so a change of money alone does not send the price again.
            if (!mDelta || prices[i] != runner.priceSent[i] || prices[i] == 0) {
                runner.priceSent[i] = prices[i];
                // One bit per slot: a new best back price in slot 4 sets 16.
                figures.pricesDue |= 1u << i;
                figures.prices[i].value = prices[i];
            }
            if (!mDelta || money[i] != runner.moneySent[i] || money[i] == 0) {
                runner.moneySent[i] = money[i];
                figures.moneyDue |= 1u << i;
                figures.money[i].value = money[i];
            }
        }
    }

    // A bet on its way may change every position: no hedge is offered then.
    void dropHedgesWhileBetsAreInProgress()
    {
        marketBets& store = *mMarket.bets;
        pelkLockHold hold(store.progressLock, "getMarketPrices");
        if (store.inProgress.empty())
            return;
        // Outside training any entry in the list is enough. In training only a valid entry that
        // has no bet id yet counts, so entries already given an id leave the hedge colours alone.
        bool unanswered = !mTraining;
        for (const pelkBetsInProgress* entry : store.inProgress)
            if (!unanswered && entry != nullptr && entry->marker == pelkBetsInProgress::kValidMarker
                && entry->betId == 0)
                unanswered = true;
        if (unanswered) {
            // With both flags down, hedgeColour gives black for either total, whatever its amount.
            mHedge.ltpSeen = false;
            mHedge.plusSeen = false;
        }
    }

    void appendHedgeBlock()
    {
        std::string& out = mReply;
        out += "<marketHedge><marketHedgeLtp>";
        appendTwoDecimals(out, mHedge.ltpTotal);
        out += "</marketHedgeLtp><marketHedgeLtpColor>";
        out += hedgeColour(mHedge.ltpSeen, mHedge.ltpTotal);
        out += "</marketHedgeLtpColor><marketHedgeLtpPlus>";
        appendTwoDecimals(out, mHedge.plusTotal);
        out += "</marketHedgeLtpPlus><marketHedgeLtpPlusColor>";
        out += hedgeColour(mHedge.plusSeen, mHedge.plusTotal);
        out += "</marketHedgeLtpPlusColor><marketHedgeLtpOffset>";
        AppendInteger(out, mHedge.offset);
        out += "</marketHedgeLtpOffset><hedgeBets>";
        out += mHedge.bets;
        out += "</hedgeBets><hedgePlusBets>";
        out += mHedge.plusBets;
        out += "</hedgePlusBets></marketHedge>";
    }

    void appendMarketState()
    {
        mInPlay = mMarket.inPlayText;
        // The client is asked only while the market's text still says "false"; any other text is
        // taken as it stands. The answer is kept for this reply and not written back to the
        // market.
        if (mInPlay == "false")
            mInPlay =
                mClient.isInPlayMarket(mMarket.marketId, mMarket.exchangeId) ? "true" : "false";
        appendXMLElement(mReply, "inPlay", mInPlay);
        appendXMLElement(mReply, "marketState", mMarket.get_mMarketStatusString());
        mReply += "<totalAmountMatched>";
        AppendMoney(mReply, mMarket.totalMatched, mCurrency, 15, true, false);
        mReply += "</totalAmountMatched>";
    }

    void appendPacing()
    {
        mReply += "<layPercent><![CDATA[";
        appendBookPercent(mReply, mMarket.layOverround);
        mReply += "]]></layPercent><backPercent><![CDATA[";
        appendBookPercent(mReply, mMarket.backOverround);
        mReply += "]]></backPercent>";
        int calls = 0;
        double average = 0;
        mClient.throttle()->getStats(mMarket.marketId, calls, average);
        // An average that is not finite is shown as 0, and so gets a green light.
        const long api = std::isfinite(average) ? static_cast<long>(average) : 0;
        // The limits themselves belong to the calmer colour: 1000 is yellow and 500 is green.
        const char* light = api > 1000 ? "red" : api > 500 ? "yellow" : "green";
        mReply += "<rpm>";
        AppendInteger(mReply, calls);
        mReply += "</rpm><api>";
        AppendInteger(mReply, api);
        mReply += "</api><betRph>";
        AppendInteger(mReply, mClient.getAPIBetCallsPerHourCount());
        mReply += "</betRph><apiLights>";
        mReply += light;
        mReply += "</apiLights>";
    }

    // Writes the closing tag of the whole reply, so it has to be the last step on both ways
    // through build.
    void appendSession()
    {
        mReply += "<loginStatus>";
        mReply += mClient.isLoggedIn() ? "login" : "logout";
        mReply += "</loginStatus><operatingMode>";
        mReply += OVViewServices::installed().operatingMode();
        mReply += "</operatingMode><trainingWallet>";
        AppendMoney(mReply, OVViewServices::installed().trainingWallet(), "", 15, true, true);
        mReply += "</trainingWallet></OVR>";
    }

    pelkMarket& mMarket;
    pelkBetfairNg& mClient;
    const bool mDelta;
    std::string& mReply;
    const std::string mCurrency;
    const bool mTraining;
    OVGridTextMemo& mMemo;
    OVGridHedgeBet mHedgeBet;  // reused: its side keeps its room
    HedgeBlock mHedge;
    std::string mInPlay;
};

// Below trace level 5 it returns before touching lastPricesPollMs, so the time reported is the gap
// since the last poll made while tracing was on. The first such poll reports -1.
void tracePoll(pelkMarket& market)
{
    if (gTrace.getTraceLevel() < 5)
        return;
    const long long nowMs = pelkClock::nowMilliseconds();
    const long long since = market.lastPricesPollMs == 0 ? -1 : nowMs - market.lastPricesPollMs;
    if (gTrace.beginLine(5))
        gTrace << "getMarketPrices Last Poll was " << since << "ms ago." << std::endl;
    market.lastPricesPollMs = nowMs;
}

}  // namespace

// Finds the market, which comes back locked, and builds its reply under that lock. An unknown
// market gets one of the two fixed replies, depending on whether the closed list has it. The
// strings are taken by value, and delta is changed locally when a full reply is forced.
std::string ovviews::getMarketPrices(std::string marketId, std::string exchangeId, bool delta,
                                     std::string uniqueId)
{
    const long long number = AsId(marketId);
    const int exchange = AsIntId(exchangeId);
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    pelkMarket* market = client->marketFind("getMarketPrices", number, exchange, false);
    if (market == nullptr)
        return client->closedMarketList().marketFind(number, exchange) ? kClosedReply
                                                                       : kNotFoundReply;

    MarketRelease release(*market);
    // Sized as this thread's last reply of the kind, to grow it in one go.
    thread_local std::array<std::size_t, 2> lastSize{};
    // Full and delta replies differ in size, so each has its own hint, kept per thread and thus
    // free of locking. An eighth is added for growth: after a reply of 8000 bytes, 9000 are
    // reserved.
    std::size_t& hint = lastSize[delta ? 1 : 0];
    std::string reply;
    reply.reserve(hint + hint / 8);
    try {
        tracePoll(*market);
        market->trackBrowserPoll();
        market->pollingTabId = uniqueId;
        // Only delta requests ask for the override, which can turn them into full ones; a full
        // request stays full without consulting it.
        if (delta)
            delta = market->isDeltaOverride();
        reply = kOVRSuccessHead;  // into the room reserved above
        // The element carries the installed active window, not the id the caller passed in, which
        // is only stored in pollingTabId.
        appendXMLElement(reply, "uniqueId", OVViewServices::installed().activeWindow());
        GridBuilder(*market, *client, delta, reply).build();
    } catch (const std::exception& error) {
        // The exception is traced and goes no further, so the caller still receives a string; the
        // market is released as the function returns.
        if (gTrace.beginLine(3))
            gTrace << "getMarketPrices " << error.what() << std::endl;
    }
    hint = reply.size();
    return reply;
}
