// Putting a runner on one of the six ladder slots of a market and taking
// it off. Both find the market locked and release it on every path.
#include <string>

#include "views/market_views.h"
#include "exchange/betfair_ng.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/ovr_reply.h"
#include "market/ladder.h"
#include "market/market.h"

namespace {

// The text counts ladders from 1, while the slot argument it answers for runs from 0 to 5.
constexpr const char* kSlotReply = ovFixedReply<-4, "Ladder must be between 1 and 6">;
constexpr const char* kNoMarketReply = ovFixedReply<-2, "Cannot find market in market array">;
constexpr const char* kNoRunnerReply = ovFixedReply<-3, "Cannot find runner in market">;

// Unlocks the market when the scope ends, so each return after its creation releases the lock. It
// keeps the tag's pointer and not a copy, so the tag must outlive it; string literals do.
class Release {
public:
    Release(pelkMarket* market, const char* tag)
        : mMarket(market),
          mTag(tag)
    {
    }
    ~Release()
    {
        if (mMarket != nullptr)
            mMarket->unlock(mTag);
    }
    // A copy would unlock the same market a second time.
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;

private:
    pelkMarket* mMarket;
    const char* mTag;
};

}  // namespace

std::string ovviews::addLadder(std::string& market, std::string& exchange, std::string& selectionId,
                               int slot)
{
    if (slot < 0 || slot > 5)
        return kSlotReply;
    pelkMarket* found =
        pelkBetfairNg::instance()->marketFind("addLadder", AsId(market), AsIntId(exchange), false);
    if (found == nullptr)
        return kNoMarketReply;
    // Made only after the null test: before this line there is no market to unlock, and after it
    // no return may unlock by hand.
    Release release(found, "addLadder");
    pelkRunners* runner = found->findRunner(selectionId);
    if (runner == nullptr)
        return kNoRunnerReply;
    runner->set_onLadder(true);
    // The runner's own id is preferred; the caller's text stands in only when that is empty.
    found->ladders[static_cast<size_t>(slot)].putRunner(
        runner->selectionId.peek().empty() ? selectionId : runner->selectionId.peek(),
        runner->name.peek(), runner->silksURL.peek());
    return OVRsuccess;
}

// The slot's own id decides which runner comes off, so the caller's selection id is ignored.
std::string ovviews::dropLadder(std::string& market, std::string& exchange,
                                std::string& /*selectionId*/, int slot)
{
    if (slot < 0 || slot > 5)
        return kSlotReply;
    pelkMarket* found =
        pelkBetfairNg::instance()->marketFind("dropLadder", AsId(market), AsIntId(exchange), false);
    if (found == nullptr)
        return kNoMarketReply;
    Release release(found, "dropLadder");
    pelkLadder& ladder = found->ladders[static_cast<size_t>(slot)];
    // A free slot and a runner no longer found both end as null and give the same reply, with the
    // slot left as it was.
    pelkRunners* runner = ladder.isFree() ? nullptr : found->findRunner(ladder.selectionId.peek());
    if (runner == nullptr)
        return kNoRunnerReply;
    runner->set_onLadder(false);
    ladder.takeRunnerOff();
    return OVRsuccess;
}
