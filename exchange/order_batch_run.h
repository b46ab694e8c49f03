#pragma once
// What the order entry points share: the lock set for writing in-progress
// entries, and how a batch is run to its end.
#include <algorithm>
#include <functional>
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

// Runs one batch that runs alone to its end on the calling thread. The
// entry points call it with no lock held (order_calls.h) and read nothing
// of the batch before it ends, so a thread of its own, started and joined
// at once, would change nothing but add its start and hand-over to every
// batch.
inline void ngRunBatch(BetOrdersStruct& batch) { processOrdersThread(&batch); }

// Runs one batch on an order thread of its own, beside the caller's work,
// and joins it. A thread that cannot be started runs the batch here:
// nothing of it was sent yet.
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
    // The positions sorted by instruction, then position: the first of each
    // run is the one kept. Three allocations whatever the count.
    std::vector<size_t> order;
    order.reserve(tools.size());
    for (size_t i = 0; i < tools.size(); ++i)
        if (tools[i])
            order.push_back(i);
    const std::less<pelkBetTools*> before;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return tools[a] == tools[b] ? a < b : before(tools[a], tools[b]);
    });
    std::vector<bool> kept(tools.size());
    for (size_t k = 0; k < order.size(); ++k)
        kept[order[k]] = k == 0 || tools[order[k]] != tools[order[k - 1]];
    std::vector<pelkBetTools*> once;
    once.reserve(order.size());
    for (size_t i = 0; i < tools.size(); ++i)
        if (kept[i])
            once.push_back(tools[i]);
    return once;
}
