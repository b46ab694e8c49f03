// The newest market book into the followed market: status, in-play state,
// ladders, starting prices, totals and traded volume. The poll runs without
// the market lock; every copy runs under it, so a reader holding the market
// lock always sees a complete ladder.
#include <chrono>

#include "exchange/betfair_ng.h"
#include "exchange/book_reads.h"
#include "exchange/market_book.h"
#include "exchange/market_poller.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "market/dead_heat.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_services.h"

namespace {

constexpr int kHorseRacing = 7;

constexpr int kOpen = 0;
constexpr int kInactive = 1;
constexpr int kClosed = 2;
constexpr int kSuspended = 3;

std::string runnerKey(const ngRunner& runner)
{
    return AsCombinedString(static_cast<long>(runner.selectionId), 0);
}

void setStatus(pelkMarket& market, int code, const char* text)
{
    if (market.statusCode == code && market.mMarketStatusString.peek() == text)
        return;
    market.statusCode = code;
    ++market.statusChanges;
    market.statusChangedAt = pelkClock::now();
    market.set_mMarketStatusString(text);
    if (code == kClosed)
        market.closedAt = market.statusChangedAt;
}

// Under the market lock. Winners and losers are written once: from the
// first closed book that flags a winner (a market may close before the
// exchange gives its result; its book is read again for it).
void copyStatus(pelkMarket& market, const ngMarketBook& book)
{
    const std::string& status = book.status;
    if (status == "OPEN") {
        setStatus(market, kOpen, "open");
    } else if (status == "CLOSED") {
        if (market.statusCode == kClosed && market.mMarketStatusString.peek() == "closed"
            && marketHasResult(market))
            return;
        setStatus(market, kClosed, "closed");
        for (const ngRunner& bookRunner : book.runners) {
            pelkRunners* runner = market.findRunner(runnerKey(bookRunner));
            if (!runner)
                continue;
            if (bookRunner.status == "WINNER")
                runner->winner = true;
            else if (bookRunner.status == "LOSER")
                runner->winner = false;
        }
    } else if (status == "INACTIVE") {
        setStatus(market, kInactive, "inactive");
    } else if (status == "SUSPENDED") {
        setStatus(market, kSuspended, "suspended");
    }
}

// One book runner into its market runner (the ladders replaced).
void copyRunner(pelkMarket& market, pelkRunners& runner, const ngRunner& bookRunner)
{
    if (bookRunner.status == "REMOVED" || bookRunner.status == "REMOVED_VACANT")
        runner.removed = true;
    runner.clearBook();
    runner.spBackStakeTaken = 0;
    runner.spLayLiabilityTaken = 0;

    runner.set_mFarSPPrice(bookRunner.sp.farPrice);
    runner.set_mNearSPPrice(bookRunner.sp.nearPrice);
    runner.set_mActualSPPrice(bookRunner.sp.actualSP);
    runner.set_mTotalAmountMatched(bookRunner.totalMatched);
    runner.set_mLastPriceMatched(bookRunner.lastPriceTraded);

    const ngExchangePrices& ex = bookRunner.ex;
    runner.layAmountTop10 = ex.layTop10Size;
    runner.backAmountTop10 = ex.backTop10Size;
    runner.bestBackPrice = ex.bestBackPrice;
    runner.bestLayPrice = ex.bestLayPrice;

    // The back side comes best first, highest down: read from its end, each
    // level appends. Of equal prices the level keeps the first one's key and
    // the last one's size, as assigning them in order does.
    for (auto level = ex.availableToBack.rbegin(); level != ex.availableToBack.rend(); ++level) {
        const auto [at, made] = runner.backPrices.try_emplace(level->price, level->size);
        if (!made)
            at->first = level->price;
    }
    for (const ngPriceSize& level : ex.availableToBack) {
        runner.backPriceList.push_back(level.price);
        market.backAmountTotal += level.size;
    }
    for (const ngPriceSize& level : ex.availableToLay) {
        runner.layPrices[level.price] = level.size;
        runner.layPriceList.push_back(level.price);
        market.layAmountTotal += level.size;
    }
    for (const ngPriceSize& taken : bookRunner.sp.backStakeTaken)
        runner.spBackStakeTaken += taken.size;
    for (const ngPriceSize& taken : bookRunner.sp.layLiabilityTaken)
        runner.spLayLiabilityTaken += taken.size;
}

}  // namespace

void pelkBetfairNg::setStillActive()
{
    const time_t now = pelkClock::now();
    std::lock_guard guard(mActivityLock);
    mLastActivity = now;
}

time_t pelkBetfairNg::lastActivity() const
{
    std::lock_guard guard(mActivityLock);
    return mLastActivity;
}

std::shared_ptr<const ngMarketBook> pelkBetfairNg::newestBook(const ngMarket& poller)
{
    int slot = -1;
    std::shared_ptr<const ngMarketBook> book = poller.getCurrentMarketBook(slot);
    if (book && book->marketId != poller.exchangeMarketId())
        return nullptr;
    return book;
}

std::shared_ptr<const ngMarketBook> pelkBetfairNg::newestBookOf(long long marketNumber,
                                                                int exchangeId)
{
    const std::shared_ptr<ngMarket> poller = bookPoller(marketNumber, exchangeId, false);
    return poller ? newestBook(*poller) : nullptr;
}

int pelkBetfairNg::pollCurrentBook(pelkMarket& market)
{
    const std::shared_ptr<pelkBetfairNg> client = current();
    return client ? client->getCompleteMarketPricesCompressed(&market) : kNoMarketData;
}

int pelkBetfairNg::getCompleteMarketPricesCompressed(pelkMarket* market)
{
    if (!market)
        return kNoMarketData;
    int eventTypeId = 0;
    {
        pelkLockHold hold(market->marketLock, "getCompleteMarketPricesCompressed");
        eventTypeId = market->eventTypeId;
    }
    const std::shared_ptr<ngMarket> poller = bookPoller(market->marketId, market->exchangeId, true);
    if (!poller)
        return kNoMarketData;

    const bool virtualise = eventTypeId != kHorseRacing;
    const time_t start = pelkClock::now();
    const int64_t startMs = pelkClock::monotonicMilliseconds();
    {
        PooledRequest request(*this, market->exchangeId);
        // A failed poll copies the last book; the status line tells of it.
        const int read = poller->pollMarket(request.get(), virtualise);
        if (read != kBookSlotTaken && read != kNoBookSlot)
            ngBookReads::shared().note(read == kSuccess, pelkClock::monotonicMilliseconds());
    }
    setStillActive();

    const std::shared_ptr<const ngMarketBook> book = newestBook(*poller);
    const int64_t endMs = pelkClock::monotonicMilliseconds();
    if (!book)
        return kNoMarketData;
    {
        pelkLockHold hold(market->marketLock, "getCompleteMarketPricesCompressed");
        market->lastBookMs = endMs - startMs;
        market->lastBookAt = start;
    }
    copyMarketBook(*market, *book, virtualise);
    return kSuccess;
}

void pelkBetfairNg::copyMarketBook(pelkMarket& market, const ngMarketBook& book, bool virtualised)
{
    pelkLockHold hold(market.marketLock, "getCompleteMarketPricesCompressed");
    market.catalogueOrder.clear();
    market.totalMatched = 0;
    market.backAmountTotal = 0;
    market.layAmountTotal = 0;
    copyStatus(market, book);
    market.applyBetDelay(book.betDelay);
    market.totalMatched = book.totalMatched;

    int matches = 0;
    bool runnerFound = false;
    if (book.status != "SUSPENDED") {
        int position = 0;
        for (const ngRunner& bookRunner : book.runners) {
            const int at = position++;
            matches += static_cast<int>(bookRunner.matches.size());
            const std::string key = runnerKey(bookRunner);
            const auto found = market.runners.find(key);
            if (found == market.runners.end())
                continue;
            runnerFound = true;
            market.catalogueOrder[at] = key;
            copyRunner(market, found->second, bookRunner);
            market.backOverround = book.backBookTotal;
            market.layOverround = book.layBookTotal;
        }
    }
    market.numberOfWinners = book.numberOfWinners;
    market.matchCount = matches;

    // The simulated amounts and the cross offers join only maps this copy
    // filled: a book that copied none (a suspended one) leaves the ladders
    // as the last copy made them, offers included, and adding them again
    // would grow them at every read.
    if (gBetSimulator && runnerFound)
        market.addSimulatedAmounts();
    if (!virtualised && runnerFound)
        market.addCrossBets();
    if (!market.catalogueOrder.empty())
        market.bookOrder = market.catalogueOrder;

    if (market.bets && market.statusCode != kClosed && market.statusCode != kInactive) {
        if (gBetSimulator) {
            // The simulator takes its own locks; the store outlives this call
            // because the caller keeps the market alive.
            market.unlock("getCompleteMarketPricesCompressed");
            pelkMarketServices::simulatedBetStatus(*market.bets);
            market.lock("getCompleteMarketPricesCompressed");
        } else {
            applyBetStatus(*market.bets, book);
        }
    }
}

int pelkBetfairNg::getMarketStatus(pelkMarket* market)
{
    if (!market)
        return kNoMarketData;
    const std::shared_ptr<const ngMarketBook> book =
        newestBookOf(market->marketId, market->exchangeId);
    if (!book)
        return kNoMarketData;
    pelkLockHold hold(market->marketLock, "getMarketStatus");
    copyStatus(*market, *book);
    return kSuccess;
}

int pelkBetfairNg::getMarketTradedVolumeCompressed(pelkMarket* market)
{
    if (!market)
        return kNoMarketData;
    const std::shared_ptr<const ngMarketBook> book =
        newestBookOf(market->marketId, market->exchangeId);
    if (!book)
        return kNoMarketData;
    pelkLockHold hold(market->marketLock, "getMarketTradedVolumeCompressed");
    // The map is never emptied: a price missing from the book keeps its size.
    for (const ngRunner& bookRunner : book->runners) {
        pelkRunners* runner = market->findRunner(runnerKey(bookRunner));
        if (!runner)
            continue;
        runner->maxTradedVolume = 0;
        for (const ngPriceSize& traded : bookRunner.ex.tradedVolume) {
            runner->tradedVolume[traded.price] = traded.size;
            if (traded.size > runner->maxTradedVolume)
                runner->maxTradedVolume = traded.size;
        }
    }
    return kSuccess;
}
