#pragma once
// What the order entry points share: the lock set for writing in-progress
// entries, and one batch run on an order thread that is joined.
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "exchange/betfair_ng.h"
#include "exchange/order_records.h"
#include "foundation/trace.h"
#include "market/market.h"

// The market and its store's progressLock, for writing in-progress entries
// of its instructions; nothing when the client does not hold the market.
class ngEntryLock {
public:
    ngEntryLock(pelkBetfairNg& client, long long marketId, int exchangeId)
        : mMarket(client.marketFind("batches", marketId, exchangeId, false))
    {
        if (mMarket)
            mMarket->bets->progressLock.lock("batches");
    }
    ~ngEntryLock()
    {
        if (mMarket) {
            mMarket->bets->progressLock.unlock("batches");
            mMarket->unlock("batches");
        }
    }
    ngEntryLock(const ngEntryLock&) = delete;
    ngEntryLock& operator=(const ngEntryLock&) = delete;
    pelkMarket* market() const { return mMarket; }

private:
    pelkMarket* mMarket;
};

// Runs one batch on an order thread and joins it. A thread that cannot be
// started runs the batch here: nothing of it was sent yet.
class ngBatchThread {
public:
    explicit ngBatchThread(BetOrdersStruct& batch)
        : mBatch(batch)
    {
        try {
            mThread = std::thread(processOrdersThread, &mBatch);
        } catch (const std::system_error& error) {
            if (gTrace.beginLine(3))
                gTrace << "order thread not started: " << error.what() << std::endl;
            processOrdersThread(&mBatch);
        }
    }
    ~ngBatchThread() { join(); }
    ngBatchThread(const ngBatchThread&) = delete;
    ngBatchThread& operator=(const ngBatchThread&) = delete;
    void join()
    {
        if (mThread.joinable())
            mThread.join();
    }

private:
    BetOrdersStruct& mBatch;
    std::thread mThread;
};

// The instructions once each, in order, nulls left out: an instruction
// listed twice must not send its order twice.
inline std::vector<pelkBetTools*> ngDistinctTools(const std::vector<pelkBetTools*>& tools)
{
    std::vector<pelkBetTools*> once;
    std::set<pelkBetTools*> seen;
    for (pelkBetTools* tool : tools)
        if (tool && seen.insert(tool).second)
            once.push_back(tool);
    return once;
}
