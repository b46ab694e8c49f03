#pragma once
// A scripted exchange for the order senders: installed in place of the
// exchange client's four order operations (trading/order_calls.h), it
// records every call's batch, answers each instruction as scripted (by
// default every order succeeds) and can delay or hold calls.
//
//   order_fake::OrderFake& fake = order_fake::OrderFake::install();  // fresh state
//   fake.answerPlace([](pelkBetTools& t) { t.mPlaceStatus = pelkOrderStatus::failed; });  // script
//   ... fake.batches(), fake.calls(order_fake::Call::place) ...; OrderFake::uninstall();
//
// Answers are written as the client writes its outcomes: under the market
// lock and the store's lock set when the current exchange client holds the
// instruction's market, else with no lock. A call whose result function
// returns non-zero (the call failed) or throws answers nothing. Every
// member may be used from any thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "market/bet_tools.h"
#include "trading/order_calls.h"
#include "trading/store_locks.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "market/market.h"

namespace order_fake {

enum class Call { place = 0, placeSmall = 1, update = 2, cancel = 3 };

// An order as an instruction asked for it when its call came in: the bet
// (placements) or the change of bet `betId` (updates).
struct Order {
    std::string selectionId;
    int side = 0;
    double price = 0;
    double stake = 0;
    int persistence = 0;
    long long betId = 0;  // updates: mUpdateBetId
    double newPrice = 0;  // updates: mUpdateNewPrice
    double newSize = 0;   // updates: mUpdateNewSize
};

// One call as it came in. The pointers identify the instructions only: an
// instruction may be gone once its call returned.
struct Batch {
    Call call = Call::place;
    std::vector<pelkBetTools*> tools;  // cancel: the owners of betIds
    std::vector<int> toolIds;          // their mToolId, same order
    std::vector<long long> betIds;     // cancel: the ids this call cancels
    int start = 0;                     // cancel: the offset asked for
    std::vector<Order> orders;         // place and update: one per instruction
};

class OrderFake {
public:
    using Answer = std::function<void(pelkBetTools& tool)>;
    // One bet id of a cancellation: the size cancelled of it (summed per
    // owner into mLastSizeCancelled); the status is written by the answer.
    using CancelAnswer = std::function<double(pelkBetTools& owner, long long betId)>;
    // The call's result, seen before any answer; may throw.
    using Result = std::function<int(const Batch& batch)>;

    // Installs the fake with fresh state and default answers.
    static OrderFake& install()
    {
        OrderFake& fake = get();
        fake.reset();
        OVOrderCalls calls;
        calls.placeBetsNew = &placeCall;
        calls.placeBetsNewSmall = &placeSmallCall;
        calls.updateBetsNew = &updateCall;
        calls.cancelBetsNew = &cancelCall;
        OVOrderCalls::install(calls);
        return fake;
    }
    // Back to the exchange client; releases held calls.
    static void uninstall()
    {
        OVOrderCalls::uninstall();
        get().release();
    }
    static OrderFake& get()
    {
        static OrderFake* const fake = new OrderFake;  // never destroyed: threads may outlive main
        return *fake;
    }

    // ---- script ------------------------------------------------------------
    // Default: placed (3) with a new bet id and now as placed time; a small
    // stake also leaves the small-stake route.
    void answerPlace(Answer answer) { set(mPlace, std::move(answer)); }
    void answerPlaceSmall(Answer answer) { set(mPlaceSmall, std::move(answer)); }
    // Default: done (3), the same bet at the new price and size.
    void answerUpdate(Answer answer) { set(mUpdate, std::move(answer)); }
    // Default: cancelled (mCancelStatus 3), 1.0 cancelled of each bet id.
    void answerCancel(CancelAnswer answer) { set(mCancel, std::move(answer)); }
    void result(Call call, Result result) { set(mResult[index(call)], std::move(result)); }
    // Each call sleeps this long (steady clock) before it answers.
    void delay(std::chrono::milliseconds pause) { set(mDelay, pause); }

    // While holding, every call waits after being recorded until release().
    void hold()
    {
        std::lock_guard lock(mLock);
        mHolding = true;
    }
    void release()
    {
        std::lock_guard lock(mLock);
        mHolding = false;
        mChanged.notify_all();
    }
    // Waits until `count` calls wait in a hold (or have been recorded, for
    // waitCalls); false after `timeout`.
    bool waitHeld(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(mLock);
        return mChanged.wait_for(lock, timeout, [&] { return mHeld >= count; });
    }
    bool waitCalls(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(mLock);
        return mChanged.wait_for(lock, timeout,
                                 [&] { return static_cast<int>(mBatches.size()) >= count; });
    }

    // ---- record ------------------------------------------------------------
    std::vector<Batch> batches() const
    {
        std::lock_guard lock(mLock);
        return mBatches;
    }
    std::vector<Batch> batches(Call call) const
    {
        std::vector<Batch> all = batches();
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [call](const Batch& batch) { return batch.call != call; }),
                  all.end());
        return all;
    }
    int calls(Call call) const { return static_cast<int>(batches(call).size()); }
    // How many times the instruction numbered `toolId` was sent by `call`
    // (for a cancellation: once per bet id).
    int timesSent(Call call, int toolId) const
    {
        int count = 0;
        for (const Batch& batch : batches(call))
            count +=
                static_cast<int>(std::count(batch.toolIds.begin(), batch.toolIds.end(), toolId));
        return count;
    }
    int callsInFlight() const
    {
        std::lock_guard lock(mLock);
        return mInFlight;
    }
    int peakInFlight() const
    {
        std::lock_guard lock(mLock);
        return mPeakInFlight;
    }

private:
    static constexpr std::size_t kCancelChunk = 40;

    static int index(Call call) { return static_cast<int>(call); }

    template <typename T>
    void set(T& member, T value)
    {
        std::lock_guard lock(mLock);
        member = std::move(value);
    }

    void reset()
    {
        std::lock_guard lock(mLock);
        mBatches.clear();
        mHolding = false;
        mHeld = 0;
        mInFlight = 0;
        mPeakInFlight = 0;
        mDelay = std::chrono::milliseconds(0);
        for (Result& result : mResult)
            result = nullptr;
        mPlace = [this](pelkBetTools& tool) { placed(tool); };
        mPlaceSmall = [this](pelkBetTools& tool) {
            placed(tool);
            tool.mSmallStake = false;
        };
        mUpdate = [](pelkBetTools& tool) {
            tool.mUpdateStatus = pelkOrderStatus::done;
            tool.mUpdateResultBetId = tool.mUpdateBetId;
            tool.mUpdateResultPrice = tool.mUpdateNewPrice;
            tool.mUpdateResultSize = tool.mUpdateNewSize;
        };
        mCancel = [](pelkBetTools& owner, long long) {
            owner.mCancelStatus = pelkOrderStatus::done;
            return 1.0;
        };
        mChanged.notify_all();
    }

    void placed(pelkBetTools& tool)
    {
        tool.mPlaceStatus = pelkOrderStatus::done;
        tool.mPlacedBetId = mNextBetId.fetch_add(1);
        tool.mPlacedTime = pelkClock::now();
        tool.mPlacedAvgPrice = 0;
        tool.mPlacedSizeMatched = 0;
    }

    // Records the call, waits out the delay and any hold, then gives the
    // call's result (the copy of the script taken at entry).
    int enter(Batch batch, Result& result, std::chrono::milliseconds& pause)
    {
        std::unique_lock lock(mLock);
        result = mResult[index(batch.call)];
        pause = mDelay;
        mBatches.push_back(batch);
        mPeakInFlight = std::max(mPeakInFlight, ++mInFlight);
        mChanged.notify_all();
        if (mHolding) {
            ++mHeld;
            mChanged.notify_all();
            mChanged.wait(lock, [&] { return !mHolding; });
            --mHeld;
        }
        return 0;
    }

    void leave()
    {
        std::lock_guard lock(mLock);
        --mInFlight;
        mChanged.notify_all();
    }

    struct Leave {
        OrderFake& fake;
        ~Leave() { fake.leave(); }
    };

    // Answers the instructions of one market under its lock set.
    template <typename Each>
    static void answerAll(int marketId, int exchangeId, Each each)
    {
        pelkMarket* market =
            pelkBetfairNg::instance()->marketFind("orderFake", marketId, exchangeId, false);
        if (market == nullptr) {
            each();
            return;
        }
        {
            OVStoreLocks locks(*market, "orderFake");
            each();
        }
        market->unlock("orderFake");
    }

    static Batch batchOf(Call call, const std::vector<pelkBetTools*>& tools)
    {
        Batch batch;
        batch.call = call;
        for (pelkBetTools* tool : tools)
            if (tool != nullptr) {
                batch.tools.push_back(tool);
                batch.toolIds.push_back(tool->mToolId);
                batch.orders.push_back(Order{tool->mSelectionId, tool->mSide, tool->mPrice,
                                             tool->mStake, tool->mPersistence, tool->mUpdateBetId,
                                             tool->mUpdateNewPrice, tool->mUpdateNewSize});
            }
        return batch;
    }

    static int orderCall(Call call, const std::vector<pelkBetTools*>& tools)
    {
        OrderFake& fake = get();
        const Batch batch = batchOf(call, tools);
        Result result;
        std::chrono::milliseconds pause{0};
        fake.enter(batch, result, pause);
        Leave leaving{fake};
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
        const int code = result ? result(batch) : 0;
        if (code != 0 || batch.tools.empty())
            return code;
        Answer answer;
        {
            std::lock_guard lock(fake.mLock);
            answer = call == Call::place        ? fake.mPlace
                     : call == Call::placeSmall ? fake.mPlaceSmall
                                                : fake.mUpdate;
        }
        answerAll(batch.tools.front()->mMarketId, batch.tools.front()->mExchangeId, [&] {
            for (pelkBetTools* tool : batch.tools)
                answer(*tool);
        });
        return 0;
    }

    static int placeCall(const std::vector<pelkBetTools*>& tools)
    {
        return orderCall(Call::place, tools);
    }
    static int placeSmallCall(const std::vector<pelkBetTools*>& tools)
    {
        return orderCall(Call::placeSmall, tools);
    }
    static int updateCall(const std::vector<pelkBetTools*>& tools)
    {
        return orderCall(Call::update, tools);
    }

    static int cancelCall(int start, const std::vector<long long>& betIds,
                          const std::vector<pelkBetTools*>& owners)
    {
        OrderFake& fake = get();
        Batch batch;
        batch.call = Call::cancel;
        batch.start = start;
        const std::size_t count = std::min(betIds.size(), owners.size());
        for (std::size_t i = static_cast<std::size_t>(std::max(start, 0));
             i < count && i < static_cast<std::size_t>(std::max(start, 0)) + kCancelChunk; ++i) {
            batch.betIds.push_back(betIds[i]);
            batch.tools.push_back(owners[i]);
            batch.toolIds.push_back(owners[i] != nullptr ? owners[i]->mToolId : 0);
        }
        Result result;
        std::chrono::milliseconds pause{0};
        fake.enter(batch, result, pause);
        Leave leaving{fake};
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
        const int code = result ? result(batch) : 0;
        if (code != 0 || batch.tools.empty() || batch.tools.front() == nullptr)
            return code;
        CancelAnswer answer;
        {
            std::lock_guard lock(fake.mLock);
            answer = fake.mCancel;
        }
        answerAll(batch.tools.front()->mMarketId, batch.tools.front()->mExchangeId, [&] {
            // Sizes are summed per owner over the call, from 0.
            for (pelkBetTools* owner : batch.tools)
                if (owner != nullptr)
                    owner->mLastSizeCancelled = 0;
            for (std::size_t i = 0; i < batch.tools.size(); ++i)
                if (batch.tools[i] != nullptr)
                    batch.tools[i]->mLastSizeCancelled += answer(*batch.tools[i], batch.betIds[i]);
        });
        return 0;
    }

    mutable std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Batch> mBatches;
    bool mHolding = false;
    int mHeld = 0;
    int mInFlight = 0;
    int mPeakInFlight = 0;
    std::chrono::milliseconds mDelay{0};
    Result mResult[4];
    Answer mPlace;
    Answer mPlaceSmall;
    Answer mUpdate;
    CancelAnswer mCancel;
    std::atomic<long long> mNextBetId{1000};
};

}  // namespace order_fake
