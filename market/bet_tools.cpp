/*
 * Gives each bet instruction its identity and its tie to a market and store. Construction and
 * assignment copy the shared fields but take a new number, clear the retry count and read the
 * training flag afresh, so a copy counts as a new instruction.
 */
#include "market/bet_tools.h"

#include <atomic>

#include "foundation/conversions.h"
#include "market/market_services.h"

namespace {

// Instruction numbers, from 1; instructions are built on many threads.
std::atomic<int> gNextToolId{1};

}  // namespace

int pelkBetTools::nextToolId() { return gNextToolId.fetch_add(1); }

pelkBetTools::pelkBetTools()
    : mToolId(nextToolId())
{
    mMadeInTraining = gBetSimulator.load();
}

pelkBetTools::pelkBetTools(const pelkBetTools* source)
    : pelkBetToolsFields(*source),
      mToolId(nextToolId())
{
    mPlaceRetries = 0;
    mMadeInTraining = gBetSimulator.load();
}

pelkBetTools::pelkBetTools(pelkUnnumbered none)
    : pelkBetToolsFields(none)
{
    mMadeInTraining = gBetSimulator.load();
}

pelkBetTools& pelkBetTools::operator=(const pelkBetTools& other)
{
    // Self-assignment must return early, or the instruction would change its number and with it
    // its key.
    if (this == &other)
        return *this;
    pelkBetToolsFields::operator=(other);
    mPlaceRetries = 0;
    mMadeInTraining = gBetSimulator.load();
    mToolId = nextToolId();
    return *this;
}

std::string pelkBetTools::getKey() const
{
    std::string key =
        "L";  // appended, not "L" + text: GCC 12 warns falsely (-Wrestrict) on that form
    key += AsString(mToolId);
    return key;
}

std::string pelkBetTools::asPlaceInstructionKey(const std::string& kind) const
{
    // Only a "change" has such a key; other kinds get an empty text.
    if (kind != "change")
        return "";
    std::string key = "LIMIT";
    key += mSelectionId;
    // A side other than 0 or 1 adds nothing, while a persistence other than 0 or 1 counts as
    // MARKET_ON_CLOSE.
    key += mSide == 0 ? "BACK" : mSide == 1 ? "LAY" : "";
    key += "LIMIT_ORDER";
    key += AsString(mStake, false);
    key += '_';
    key += AsString(mUpdateNewPrice, false);
    key += mPersistence == 0 ? "LAPSE" : mPersistence == 1 ? "PERSIST" : "MARKET_ON_CLOSE";
    const std::string zero = AsString(0.0, false);
    key += "LimitOnCloseOrder" + zero + "_" + zero + "MarketOnCloseOrder" + zero;
    return key;
}

void pelkBetTools::attach(pelkMarket* market, marketBets* store)
{
    mMarket = market;
    mMarketBets = store;
    // Cleared last, once both pointers are set.
    mDetached.store(false);
}

void pelkBetTools::detach()
{
    // The reverse order of attach: the flag is raised before the pointers go.
    mDetached.store(true);
    mFinished = true;
    mMarket = nullptr;
    mMarketBets = nullptr;
}
