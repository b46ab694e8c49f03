// The user's orders and fills of the newest market book into the market's
// bet store. Every figure of a listed bet is recomputed on each call: the
// first record of a bet id in the pass resets it, the following ones add.
#include <algorithm>
#include <map>
#include <set>

#include "exchange/betfair_ng.h"
#include "exchange/market_book.h"
#include "exchange/market_poller.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/timetext.h"
#include "foundation/trace.h"
#include "market/lock_hold.h"
#include "market/market_bets.h"
#include "market/market_services.h"

namespace {

// Merges one market book into a market's bet store. getBetStatus hands the work to the simulator
// or takes the newest book to applyBetStatus, which holds betsLock while a BetStatusPass runs. The
// pass indexes the book's orders, adds up fills and then orders runner by runner, and finally
// retires bets the book no longer supports. The sets filled on the way decide which record resets
// a bet and which bets stay.
constexpr int kVoid = 2;
constexpr int kMatched = 3;
constexpr int kUnmatched = 4;
constexpr int kPartlyMatched = 5;

// Good for one run: the sets start empty and are not cleared between runs. mOrders points into the
// book's own orders, so the book must outlive the pass.
class BetStatusPass {
public:
    BetStatusPass(marketBets& bets, const ngMarketBook& book)
        : mBets(bets),
          mBook(book)
    {
    }

    void run()
    {
        indexOrders();
        for (const ngRunner& runner : mBook.runners) {
            const std::string key = AsCombinedString(static_cast<long>(runner.selectionId), 0);
            // Fills go before orders because only applyFill zeroes matchedSize, and only on the
            // first sight of an id. With orders first, the id would already be in mSeen and the
            // fills would add to the previous pass's total.
            for (const ngMatch& match : runner.matches)
                applyFill(match, key);
            for (const ngOrder& order : runner.orders)
                applyOrder(order, key);
        }
        cleanUp();
    }

private:
    void indexOrders()
    {
        for (const ngRunner& runner : mBook.runners)
            for (const ngOrder& order : runner.orders) {
                const long long id = AsLong(order.betId);
                mListed.insert(id);
                // mListed takes every id, mOrders only complete orders and executable ones with
                // something left. An executable order with nothing remaining is therefore listed
                // but has no entry, which cleanUp treats separately.
                if (order.status == "EXECUTION_COMPLETE"
                    || (order.status == "EXECUTABLE" && order.sizeRemaining > 0))
                    mOrders[id] = &order;
            }
    }

    pelkBet& record(long long id)
    {
        pelkBet* bet = mBets.betFind(id, true);
        if (bet) {
            if (gTrace.beginLine(3))
                gTrace << "betFind returned a value" << std::endl;
            return *bet;
        }
        if (gTrace.beginLine(3))
            gTrace << "betFind(returned from betFind" << std::endl;
        // Id 0: made anew on each listing. The earlier record is reset in
        // place, so its holders keep a valid pointer and a poll loop of such
        // listings leaves no record behind.
        std::erase_if(mBets.matchesByTime, [id](const auto& entry) { return entry.second == id; });
        std::unique_ptr<pelkBet>& slot = mBets.betsById[id];
        if (slot)
            *slot = pelkBet();
        else
            slot = std::make_unique<pelkBet>();
        // The record is blank after either branch, so the id has to be written back.
        slot->betId = id;
        return *slot;
    }

    void fillIdentity(pelkBet& bet, const std::string& date, const std::string& side,
                      const std::string& key)
    {
        bet.placedDate = AsTime_tFromRaceDate(date);
        bet.betType = side == "BACK" ? 0 : 1;
        bet.marketId = mBets.marketId;
        bet.exchangeId = mBets.exchangeId;
        // A price of 0 means "not known yet" and lets refresh fall back on the average matched
        // price.
        bet.price = 0;
        bet.size = 0;
        bet.selectionId = key;
        bet.placed = true;
        bet.matchedSize = 0;
    }

    static void refresh(pelkBet& bet)
    {
        bet.returnedByGetMUBets = true;
        // Fills of 10 at 2.0 and 30 at 3.0 give a value of 110 over 40, an average of 2.75. The
        // test avoids dividing by zero on an unmatched bet.
        if (bet.matchedSize > 0)
            bet.averagePriceMatched = bet.matchedValue / bet.matchedSize;
        bet.size = bet.matchedSize + bet.unmatchedSize;
        if (bet.price == 0)
            bet.price = bet.averagePriceMatched;
    }

    void applyFill(const ngMatch& match, const std::string& key)
    {
        const long long id = AsLong(match.betId);
        pelkBet& bet = record(id);
        if (bet.placedDate == 0) {
            fillIdentity(bet, match.matchDate, match.side, key);
            bet.orderStatus = kMatched;
        }
        // Provisional: applyOrder sets the order's real persistence when the runner also lists the
        // order.
        bet.locked = 0;
        // True only for the first record of this id in the pass. applyOrder shares the set, so an
        // order after its fills does not wipe their sums.
        if (mSeen.insert(id).second) {
            bet.matchedValue = 0;
            bet.averagePriceMatched = 0;
            bet.unmatchedSize = 0;
            bet.matchedSize = 0;
            bet.matchCount = 0;
        }
        ++bet.matchCount;
        bet.matchedSize += match.size;
        // Only the first fill sets the date; later fills do not move the bet in the time index.
        if (bet.matchedDate == 0) {
            // A date that does not read stays 0: index the bet once, not on
            // every listing.
            bet.matchedDate = AsTime_tFromRaceDate(match.matchDate);
            if (!isTimeIndexed(id))
                mBets.matchesByTime.emplace(bet.matchedDate, id);
        }
        bet.matchedValue += match.price * match.size;
        refresh(bet);
        bet.status = kMatched;
        if (bet.apiCalls == 0)
            bet.apiCalls = pelkBet::kOwnBetMark;
        ++bet.apiCalls;
    }

    // The index is keyed by time, so finding a bet id means scanning all of it.
    bool isTimeIndexed(long long id) const
    {
        for (const auto& [time, indexed] : mBets.matchesByTime)
            if (indexed == id)
                return true;
        return false;
    }

    void applyOrder(const ngOrder& order, const std::string& key)
    {
        const long long id = AsLong(order.betId);
        pelkBet& bet = record(id);
        if (bet.placedDate == 0) {
            fillIdentity(bet, order.placedDate, order.side, key);
            bet.orderStatus = pelkBetfairNg::translateOrderStatus(&order);
            bet.status = bet.orderStatus;
        }
        bet.locked = order.persistenceType == "LAPSE"     ? 0
                     : order.persistenceType == "PERSIST" ? 1
                                                          : 2;
        if (mSeen.insert(id).second) {
            bet.matchedValue = 0;
            bet.averagePriceMatched = 0;
            bet.unmatchedSize = 0;
        }
        bet.price = order.price;
        bet.unmatchedSize += order.sizeRemaining;
        refresh(bet);
        // With 40 matched and 60 left the bet is partly matched; with nothing left it is matched.
        // When no matched size is known, a matched status already held, such as one
        // translateOrderStatus took from the order's sizeMatched, is kept rather than lowered.
        if (bet.matchedSize > 0)
            bet.status = bet.unmatchedSize > 0 ? kPartlyMatched : kMatched;
        else if (order.status == "EXECUTABLE")
            bet.status =
                bet.status == kPartlyMatched || bet.status == kMatched ? bet.status : kUnmatched;
        else if (bet.status != kPartlyMatched && bet.status != kMatched)
            bet.status = kVoid;  // complete with nothing matched: cancelled, lapsed, voided
        bet.refreshed = true;
        if (bet.apiCalls < pelkBet::kOwnBetMark)
            bet.apiCalls = pelkBet::kOwnBetMark;
        ++bet.apiCalls;
    }

    // Whether an order of the book lists the bet and no instruction of it
    // has a batch in flight. Under progressLock.
    bool isListed(long long id) const
    {
        if (mListed.count(id) == 0)
            return false;
        // The first entry linked to the bet decides. A deadline above 0 means a batch is still
        // running, and the bet then counts as not listed.
        for (const pelkBetsInProgress* progress : mBets.inProgress)
            if (progress->linkedBetId == id)
                return progress->deadline <= 0;
        return true;
    }

    // One pass gives what restarting after each removal would.
    void cleanUp()
    {
        // Taken while applyBetStatus already holds betsLock; code needing both locks must keep
        // that order.
        pelkLockHold progress(mBets.progressLock);
        std::vector<long long> leaving;
        for (auto& [id, owned] : mBets.betsById) {
            pelkBet& bet = *owned;
            // Ids below 1 are never retired here, so the id 0 record stays for record() to reuse.
            if (id < 1)
                continue;
            if (!isListed(id)) {
                leaving.push_back(id);
                continue;
            }
            if (bet.orderStatus == 0 || bet.orderStatus == 6)
                continue;
            const auto order = mOrders.find(id);
            // Listed, yet neither complete nor with size remaining: the bet is marked void and
            // leaves.
            if (order == mOrders.end()) {
                bet.orderStatus = kVoid;
                leaving.push_back(id);
                continue;
            }
            const ngOrder& listed = *order->second;
            // A complete order matched short of its size has lost the rest: 40 matched of 100
            // leaves size 40 and nothing unmatched.
            if (listed.status == "EXECUTION_COMPLETE" && listed.sizeMatched < listed.size) {
                bet.unmatchedSize = 0;
                bet.size = listed.sizeMatched;
            }
        }
        // Retired after the loop, so the map is not changed while it is being walked.
        for (const long long id : leaving)
            mBets.retireBet(id);
    }

    marketBets& mBets;
    const ngMarketBook& mBook;
    std::map<long long, const ngOrder*> mOrders;
    std::set<long long> mListed;
    std::set<long long> mSeen;
};

}  // namespace

int pelkBetfairNg::translateOrderStatus(const ngOrder* order)
{
    if (!order)
        return kVoid;
    // An executable order is 5 once something matched, else 4. Any other status gives 3 with a
    // match and 2 without.
    if (order->status == "EXECUTABLE")
        return order->sizeMatched != 0 ? kPartlyMatched : kUnmatched;
    return order->sizeMatched > 0 ? kMatched : kVoid;
}

int pelkBetfairNg::getBetStatus(marketBets* bets)
{
    if (!bets)
        return kNoMarketData;
    if (gBetSimulator) {
        pelkMarketServices::simulatedBetStatus(*bets);
        return kSuccess;
    }
    // The shared pointer keeps the book alive while the pass holds pointers into it.
    const std::shared_ptr<const ngMarketBook> book = newestBookOf(bets->marketId, bets->exchangeId);
    if (!book)
        return kNoMarketData;
    applyBetStatus(*bets, *book);
    return kSuccess;
}

void pelkBetfairNg::applyBetStatus(marketBets& bets, const ngMarketBook& book)
{
    // A closed book changes nothing in the store, not even hasBets or the refresh time.
    if (book.status == "CLOSED")
        return;
    size_t entries = 0;
    for (const ngRunner& runner : book.runners)
        entries += runner.orders.size() + runner.matches.size();

    pelkLockHold hold(bets.betsLock, "getBetStatus");
    // Set before the closed-store test, so it follows the book even when the bets are left alone.
    bets.hasBets = entries > 0;
    if (bets.marketStatus == kVoid)  // the store's market closed
        return;
    bets.lastStatusRefresh = pelkClock::now();
    // Never moves back: a book asked at 4000 after one at 5000 leaves 5000.
    bets.bookAskedMs = std::max(bets.bookAskedMs, book.askedMs);
    BetStatusPass(bets, book).run();
}
