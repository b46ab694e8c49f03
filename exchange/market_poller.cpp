/*
 * Polls one market's book over the network and hands readers the newest finished copy. pollMarket
 * claims a slot, waits for its turn at the throttle, sends the request and passes the reply to
 * publishReply, or gives the slot back when the call fails. The stamp in mInFlight shows who holds
 * a slot: a poll may publish or release only while its own stamp is still there. Methods that take
 * mSlotLock must not be called with it held, as std::mutex is not recursive.
 */
#include "exchange/market_poller.h"

#include "exchange/betfair_ng.h"
#include "exchange/ng_clock.h"
#include "exchange/timeout_cap.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "net/http_request.h"

namespace {

constexpr const char* kOperation = "listMarketBook";
constexpr const char* kPacingDetail = "\"EX_ALL_OFFERS\",\"EX_TRADED\"";

// A stamp of 0 means "free": a clock reading of 0 is stamped as 1.
uint64_t stampNow()
{
    const uint64_t now = ngClock::nowMilliseconds();
    return now == 0 ? 1 : now;
}

}  // namespace

ngMarket::ngMarket(pelkBetfairNg& client)
    : mClient(client)
{
    clear();
}

void ngMarket::clear()
{
    // Zeroing the stamps disowns polls still under way: publishReply no longer finds their stamp
    // and drops the reply, so a book of the old market is not published for the new one. Readers
    // holding a book keep it through their shared pointer.
    std::lock_guard guard(mSlotLock);
    mCurrentSlot = 0;
    mLastBookMs = 0;
    mExchangeId = 0;
    mExchangeMarketId.clear();
    mBooks = {};
    mInFlight = {};
}

void ngMarket::setMarketId(const std::string& marketNumber, int exchangeId)
{
    // Must come before the guard, as clear() takes the same lock. Market "123456789" on exchange 1
    // becomes "1.123456789" below.
    clear();
    std::lock_guard guard(mSlotLock);
    mExchangeId = exchangeId;
    mExchangeMarketId = std::to_string(exchangeId) + "." + marketNumber;
}

std::shared_ptr<const ngMarketBook> ngMarket::getCurrentMarketBook(int& slot) const
{
    std::lock_guard guard(mSlotLock);
    // mCurrentSlot is 0 before the first book too, so mLastBookMs decides whether it means
    // anything.
    const int newest = mLastBookMs != 0 ? mCurrentSlot : -1;
    if (slot == -1)
        slot = newest;
    if (slot < 0 || slot >= kSlots)
        return nullptr;
    return mBooks[static_cast<size_t>(slot)];
}

std::string ngMarket::requestBody(bool virtualise) const
{
    return "{\"marketIds\": [\"" + exchangeMarketId()
           + "\"], \"priceProjection\": { \"priceData\":[ \"EX_ALL_OFFERS\",\"EX_TRADED\" ], "
             "\"virtualise\": "
           + (virtualise ? "true" : "false")
           + " }, \"orderProjection\": \"ALL\", \"matchProjection\": \"NO_ROLLUP\" }";
}

int ngMarket::pollMarket(pelkHTTPRequest* request, bool virtualise)
{
    if (!request)
        return pelkBetfairNg::kNoRequest;
    mClient.prepareHeader(request, false);
    const std::string body = requestBody(virtualise);
    Claim claim;
    // Claimed before the pacing wait, so a poll that finds no slot returns without waiting. The
    // wait and the network time both count towards kReclaimAfterMs.
    if (claimSlot(claim) != 0)
        return pelkBetfairNg::kNoBookSlot;
    request->setJSONParameter(body);
    int exchange = 0;
    {
        std::lock_guard guard(mSlotLock);
        exchange = mExchangeId;
    }
    mClient.throttle()->waitForTimeSlot(kOperation, kPacingDetail, 1, marketNumber());
    request->getSocket()->setTimeout(ngTimeoutCap::apply(pelkBetfairNg::kBookTimeout));
    const std::string url = mClient.getUrlPrefix(exchange, true) + "/" + kOperation + "/";
    if (!request->invokeRequest(url, pelkHTTPRequest::methodPost, nullptr)) {
        releaseClaim(claim);
        return pelkBetfairNg::kNetworkError;
    }
    // An HTTP error carries the exchange's error object, never a book.
    if (request->getHttpStatus() >= 400) {
        releaseClaim(claim);
        return pelkBetfairNg::kBadReply;
    }
    return publishReply(claim, request->reply);
}

int ngMarket::claimSlot(Claim& claim)
{
    // Read under the lock: a reading taken before it could be older than a
    // stamp another poll made meanwhile, and that stamp would look like a
    // clock gone back, free to take over at once.
    std::lock_guard guard(mSlotLock);
    const uint64_t now = stampNow();
    for (int slot = 0; slot < kSlots; ++slot) {
        // The current slot is never claimed, so the newest book stays readable and four slots are
        // left for polls. A slot stamped 1000 can be taken over from 16001 on, when the difference
        // of 15001 exceeds 15000.
        uint64_t& stamp = mInFlight[static_cast<size_t>(slot)];
        // Unsigned: a stamp "after" now (a clock that went back) counts as old.
        if (slot != mCurrentSlot && (stamp == 0 || now - stamp > kReclaimAfterMs)) {
            stamp = now;
            // askedMs is read before the request leaves, so it is never later than the moment the
            // exchange was asked.
            claim = {slot, now, pelkClock::monotonicMilliseconds()};
            return 0;
        }
    }
    claim = {};
    return pelkBetfairNg::kNoBookSlot;
}

void ngMarket::releaseClaim(const Claim& claim)
{
    if (claim.slot < 0 || claim.slot >= kSlots)
        return;
    std::lock_guard guard(mSlotLock);
    uint64_t& stamp = mInFlight[static_cast<size_t>(claim.slot)];
    if (stamp == claim.stamp)
        stamp = 0;
}

int ngMarket::publishReply(const Claim& claim, pelkXMLDoc& reply)
{
    if (claim.slot < 0 || claim.slot >= kSlots)
        return pelkBetfairNg::kBadReply;
    pelkXMLNode* root = reply.getRootNode();
    pelkXMLNode* first = root ? root->find("anon", false) : nullptr;
    if (!first || first->notFound()) {
        releaseClaim(claim);
        return pelkBetfairNg::kBadReply;
    }
    // Read outside the slot lock, into a book nobody else sees yet.
    std::shared_ptr<ngMarketBook> book;
    bool read = false;
    try {
        book = std::make_shared<ngMarketBook>();
        pelkXMLNodeIterator members(first);
        read = book->fromJson(members);
        book->askedMs = claim.askedMs;  // after the read, which starts from an empty book
    } catch (...) {
        read = false;
    }
    // Declared before the guard and so destroyed after it, when the lock is already released.
    std::shared_ptr<const ngMarketBook> replaced;  // freed outside the lock
    std::lock_guard guard(mSlotLock);
    uint64_t& stamp = mInFlight[static_cast<size_t>(claim.slot)];
    // The stamp now belongs to another poll or was cleared, so it is left as it is.
    if (stamp != claim.stamp)
        return pelkBetfairNg::kBookSlotTaken;
    // Freed before the read is checked, so an unreadable book also gives its slot back, and the
    // newest book stays in place.
    stamp = 0;
    if (!read)
        return pelkBetfairNg::kBadReply;
    replaced = std::move(mBooks[static_cast<size_t>(claim.slot)]);
    mBooks[static_cast<size_t>(claim.slot)] = std::move(book);
    mCurrentSlot = claim.slot;
    mLastBookMs = stampNow();
    return pelkBetfairNg::kSuccess;
}

std::string ngMarket::exchangeMarketId() const
{
    std::lock_guard guard(mSlotLock);
    return mExchangeMarketId;
}

int ngMarket::exchangeId() const
{
    std::lock_guard guard(mSlotLock);
    return mExchangeId;
}

// Drops the first two characters, which relies on a one-digit exchange id: "1.123456789" gives
// 123456789.
long ngMarket::marketNumber() const
{
    const std::string id = exchangeMarketId();
    return id.size() > 2 ? AsLong(id.substr(2)) : 0;
}

uint64_t ngMarket::lastBookTime() const
{
    std::lock_guard guard(mSlotLock);
    return mLastBookMs;
}
