// The next horse race: while the day's card ("13") is listed, the first race
// still ahead on each exchange that the racing-country filters let through
// is noted; nextHorseRace picks one of the two by the next-race filters.
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/doc/doc_node.h"
#include "foundation/timetext.h"
#include "market/lock_hold.h"

namespace {

// A market's number from its key: after the exchange digit and "_" when the
// key has them, else the whole key (leading digits, 0 without any).
int64_t marketNumberOf(const std::string& key)
{
    const bool prefixed = key.find('_') != std::string::npos && key.size() >= 3;
    return AsLong((prefixed ? key.substr(2) : key).c_str());
}

}  // namespace

bool pelkBetfairNg::nextHorseRace(int64_t& marketNumber, int64_t& exchangeId)
{
    pelkLockHold hold(mMenuLock);
    mFilter.load();
    int result = kSuccess, errorCode = 0;
    std::string errorText;
    // The search resets the record only when it runs: a menu without a
    // card to search must not answer the race of an earlier menu.
    mNextUKMarket = 0;
    mNextAUSMarket = 0;
    getMenuAsXML(1, "13", result, errorCode, errorText);

    if (mFilter.nextHorseRaceIncludeAus.load() && mNextAUSMarket > 0
        && (mNextAUSStart < mNextUKStart || mNextUKMarket == 0)) {
        marketNumber = mNextAUSMarket;
        exchangeId = 2;
    } else if (mFilter.nextHorseRaceIncludeUK.load() && mNextUKMarket > 0) {
        marketNumber = mNextUKMarket;
        exchangeId = 1;
    }
    return true;
}

// No daylight-saving allowance: exchange dates are true instants, so adding
// an hour in summer would take a race that started up to an hour ago for
// one still ahead.
void pelkBetfairNg::searchNextHorseRace(const std::vector<pelkXMLNode*>& card, bool onlyMarkets)
{
    pelkLockHold hold(mMenuLock);
    const time_t now = pelkClock::now();
    mNextUKMarket = 0;
    mNextAUSMarket = 0;
    if (onlyMarkets) {
        mNextUKStart = 0;
        mNextAUSStart = 0;
    }
    for (pelkXMLNode* entry : card) {
        const time_t start = AsTime_tFromRaceDate(menuFields(entry).startTime);
        if (now < start && processNextHorseRace(entry, "", false))
            break;
    }
}

bool pelkBetfairNg::processNextHorseRace(pelkXMLNode* node, const std::string& venue, bool nested)
{
    if (!node || node->notFound())
        return false;
    pelkLockHold hold(mMenuLock);
    const MenuFields fields = menuFields(node);
    if (fields.key.empty() || fields.name.empty())
        return false;
    const std::string& entryVenue = fields.venue.empty() ? venue : fields.venue;
    const auto bothFound = [this] { return mNextUKMarket >= 1 && mNextAUSMarket >= 1; };

    if (fields.type == "RACE" && !fields.subEntries.empty()) {
        for (pelkXMLNode* sub : fields.subEntries)
            if (processNextHorseRace(sub, entryVenue, true))
                return true;
        return bothFound();
    }
    const auto registered = mMenuEntries.find(fields.key);
    if (fields.type == "MARKET" && fields.startTime.empty() && !nested
        && registered != mMenuEntries.end() && registered->second.sport == "7"
        && registered->second.node)
        return processNextHorseRace(registered->second.node, entryVenue, true);
    if (mNextUKMarket != 0 && mNextAUSMarket != 0)
        return true;
    if (fields.type != "MARKET")
        return false;

    const auto note = [&](int64_t& market, int64_t& start) {
        if (!countryIncluded(fields.exchangeId, venueCountry(fields.exchangeId, entryVenue))) {
            market = 0;
            return;
        }
        market = marketNumberOf(fields.key);
        start = AsTime_tFromRaceDate(fields.startTime);
    };
    if (fields.exchangeId == "1" && mNextUKMarket == 0)
        note(mNextUKMarket, mNextUKStart);
    else if (fields.exchangeId == "2" && mNextAUSMarket == 0)
        note(mNextAUSMarket, mNextAUSStart);
    return bothFound();
}
