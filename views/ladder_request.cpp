// The ladder request: admits one request per market at a time, waits
// briefly for freshly polled prices, has the body built and wraps it in the
// reply frame. Requests of different markets run side by side: none waits
// for another's admission or its wait for fresh prices.
//
// Locks: getLadderPricesMutex guards the admission state only and is never
// held while a market is locked or while sleeping. No market pointer is
// kept across a sleep: each check finds the market again (the cache may
// free a market nobody holds). The admission is released on every way out.
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "views/ladder_admission.h"
#include "views/market_views.h"
#include "views/view_services.h"
#include "exchange/betfair_ng.h"
#include "exchange/closed_markets.h"
#include "foundation/trace.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "market/lock_hold.h"
#include "market/market.h"

std::atomic<void (*)(int)> ovviews::ladderSleep{nullptr};

namespace {

constexpr int kWaitStepMs = 18;
constexpr int kWaitSteps = 17;

constexpr const char* kGoAwayReply = ovFixedReply<0, "", "<goAway>1</goAway>">;
constexpr const char* kClosedReply = ovFixedReply<
    0, "",
    "<hour>0</hour><rpm>0</rpm><api>0</api><apiLights>red</apiLights><betRph>0</betRph>"
    "<marketState>closed</marketState>">;
constexpr const char* kNotFoundReply = ovFixedReply<-2, "Cannot find market in market array">;

void pause(int milliseconds)
{
    if (void (*sleeper)(int) = ovviews::ladderSleep.load())
        sleeper(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Ends the admission of one market's request, however it ends.
class Admission {
public:
    explicit Admission(std::pair<long long, int> key)
        : mKey(key)
    {
    }
    ~Admission()
    {
        pelkLockHold hold(getLadderPricesMutex, "getLadderPrices");
        gLadderRequests.erase(mKey);
    }
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

private:
    const std::pair<long long, int> mKey;
};

// Admits the request at once unless a request of the same market is being
// served: then false (the request is refused), and a refused full request
// marks the market so that its next reply is full. Clears that mark for an
// admitted request. Requests of other markets never wait here.
bool admit(long long marketId, int exchangeId, bool& delta)
{
    pelkLockHold hold(getLadderPricesMutex, "getLadderPrices");
    bool& full = needNonDelta[marketId];  // may allocate: before the admission
    if (!gLadderRequests.emplace(marketId, exchangeId).second) {
        if (gTrace.beginLine(3))
            gTrace << "getLadderPrices (" << marketId
                   << ") is already getting prices in another thread" << std::endl;
        if (!delta)
            full = true;
        if (gTrace.beginLine(3))
            gTrace << "getLadderPrices No thanks - Go away" << std::endl;
        return false;
    }
    if (full) {
        full = false;
        delta = false;
    }
    return true;
}

// The reply frame's head, naming the browser window that is active.
void appendReplyHead(std::string& out, const std::string& activeWindow)
{
    out += kOVRSuccessHead;
    appendXMLElement(out, "uniqueId", activeWindow);
}

std::string missingMarketReply(pelkBetfairNg& client, long long marketId, int exchangeId)
{
    return client.closedMarketList().marketFind(marketId, exchangeId) ? kClosedReply
                                                                      : kNotFoundReply;
}

// Finds the market again by its key, built once per request; null when it
// went.
class FoundMarket {
public:
    FoundMarket(pelkBetfairNg& client, const std::string& key)
        : mMarket(client.marketFindKeyed("getLadderPrices", key))
    {
    }
    ~FoundMarket()
    {
        if (mMarket != nullptr)
            mMarket->unlock("getLadderPrices");
    }
    FoundMarket(const FoundMarket&) = delete;
    FoundMarket& operator=(const FoundMarket&) = delete;
    pelkMarket* get() const { return mMarket; }

private:
    pelkMarket* mMarket;
};

}  // namespace

std::string ovviews::getLadderPrices(long long marketId, int exchangeId, int rowCount,
                                     std::string ladderHedge, std::string* topRows, bool delta,
                                     std::string& uniqueId)
{
    if (gTrace.beginLine(3))
        gTrace << "getLadderPrices asked for ladder pricees for market(" << marketId << ")"
               << std::endl;
    if (!admit(marketId, exchangeId, delta))
        return kGoAwayReply;
    Admission admission({marketId, exchangeId});

    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    if (marketId == 0)  // never in the cache
        return missingMarketReply(*client, marketId, exchangeId);
    const std::string key = pelkBetfairNg::marketKey(marketId, exchangeId);
    {
        FoundMarket found(*client, key);
        pelkMarket* market = found.get();
        if (market == nullptr)
            return missingMarketReply(*client, marketId, exchangeId);
        market->trackBrowserPoll();
        market->pollingTabId = uniqueId;
        if (gTrace.beginLine(3))
            gTrace << "getLadderPrices getting ladder pricees for market(" << marketId << ") "
                   << market->mName.peek() << std::endl;
    }

    // The frame's head goes first and the body after it, so the body is
    // never moved. The head names the active window as it is once the body
    // is done: written now, it is mended in the rare case the window
    // changed meanwhile.
    const std::string activeWindow = OVViewServices::installed().activeWindow();
    std::string reply;
    appendReplyHead(reply, activeWindow);
    const size_t bodyStart = reply.size();
    int counter = 0;
    std::string status;
    do {
        bool fresh = false;
        do {
            pause(kWaitStepMs);
            ++counter;
            FoundMarket found(*client, key);
            if (found.get() == nullptr)
                return missingMarketReply(*client, marketId, exchangeId);
            fresh = found.get()->freshPrices;
        } while (!fresh && counter < kWaitSteps);

        FoundMarket found(*client, key);
        pelkMarket* market = found.get();
        if (market == nullptr)
            return missingMarketReply(*client, marketId, exchangeId);
        market->freshPrices = false;
        try {
            appendLadderPricesXML(reply, market, rowCount, ladderHedge, topRows, status, delta);
        } catch (const std::exception& error) {
            if (gTrace.beginLine(3))
                gTrace << "getLadderPrices " << error.what() << std::endl;
            reply.resize(bodyStart);
        }
        if (reply.size() == bodyStart && counter >= kWaitSteps)
            reply += status;
    } while (reply.size() == bodyStart && counter < kWaitSteps);
    if (gTrace.beginLine(5))
        gTrace << "getLadderPrices (" << marketId << ") slept for " << counter * kWaitStepMs << "ms"
               << std::endl;

    const std::string activeNow = OVViewServices::installed().activeWindow();
    if (activeNow != activeWindow) {
        std::string head;
        appendReplyHead(head, activeNow);
        reply.replace(0, bodyStart, head);
    }
    reply += "</OVR>";
    return reply;
}
