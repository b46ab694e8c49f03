/*
 * Parses a comma-separated table of call limits and holds it for lookup by name. init reads the
 * version, builds a complete new map without the lock, then moves it in under the lock, so readers
 * see either the old table or the new one. loadDefaultThrottle feeds the built-in text through the
 * same path, and once rows exist setThrottle sets the shared setting to 0.
 */
#include "exchange/legacy_throttle.h"

#include <string_view>
#include <utility>

#include "foundation/conversions.h"
#include "foundation/mutex.h"
#include "foundation/text.h"
#include "market/lock_hold.h"

namespace {

// Fields of a row: the name, eight numbers, then its groups.
constexpr size_t kFirstGroupField = 9;
// Equal to the index of the first group because groups are optional: a row may stop after its
// second weight.
constexpr size_t kMinimumFields = 9;

// Returns the first line without its end and gives the end's length: 2 for CRLF, 1 for a single CR
// or LF, 0 when the text has none.
std::string_view firstLineEnd(std::string_view text, size_t& endLength)
{
    const size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) {
        endLength = 0;
        return text;
    }
    endLength = text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    return text.substr(0, at);
}

void removeFirstLine(std::string& text)
{
    size_t endLength = 0;
    // Measured before the erase, since the view points into text. A text of one line becomes
    // empty.
    const size_t length = firstLineEnd(text, endLength).size();
    text.erase(0, length + endLength);
}

// Lines end in CRLF, LF or CR, whichever splits the text first. Empty
// pieces are kept: they are skipped as rows, never merged.
std::vector<std::string> splitLines(std::string_view text)
{
    // CRLF is tried first, since splitting such a text at LF would leave a CR at the end of its
    // lines.
    for (const char* end : {"\r\n", "\n"}) {
        std::vector<std::string> lines = SplitString(text, end);
        if (lines.size() > 1)
            return lines;
    }
    return SplitString(text, "\r");
}

int atLeastOne(int value) { return value == 0 ? 1 : value; }

// The row of one line, or false for a line that holds none (too few fields,
// or a field 1 that reads as 0: the header, empty lines).
bool parseRow(const std::string& line, std::string& key, bfApiCall& row)
{
    const std::vector<std::string> fields = SplitString(line, ",");
    if (fields.size() < kMinimumFields || getInt(fields[1]) == 0)
        return false;
    for (int column = bfApiCall::kMaxPerSecond; column <= bfApiCall::kDefaultPerMarket; ++column)
        row.rates[column] = getInt(fields[1 + column]);
    row.rates[bfApiCall::kWeight] = atLeastOne(getInt(fields[7]));
    row.rates[bfApiCall::kWeightWithoutMarket] = atLeastOne(getInt(fields[8]));
    // Blank or zero rates become 1 here, but the per-market columns lie outside this range and
    // keep their 0. In "getBetLite,19,19,19,5,,,1,,Bet Data" both per-market rates stay 0, while
    // the blank second weight has become 1 above.
    for (int column = bfApiCall::kMaxPerSecond; column <= bfApiCall::k3G; ++column)
        row.rates[column] = atLeastOne(row.rates[column]);
    for (size_t i = kFirstGroupField; i < fields.size(); ++i) {
        if (!fields[i].empty())
            row.groups.push_back(ToLower(fields[i]));
    }
    // Rows whose names differ only in case share a key, and getApiCall finds them only by the
    // lower-case name.
    key = ToLower(fields[0]);
    return true;
}

PELKBaseMutex& tableLock() { return *PELKBaseMutex::tinstance(); }

}  // namespace

std::atomic<int> bfThrottle::setting{1};

const char* const bfThrottle::kDefaultText =
    "1\n"
    "API / Group,Max Per Second,Betfair Default,WiFi,3G,max per market,Betfair "
    "Default,Weight,Weight w/o Mkt,Group\n"
    "Market Data,19,19,19,5,6,2,1,,\n"
    "Market Price,19,19,19,5,5,2,1,,Market Data\n"
    "Market Volume,19,19,19,5,5,2,1,,Market Data\n"
    "Private Data,19,19,19,5,6,2,1,,\n"
    "Bet Data,19,19,19,5,4,2,1,,\n"
    "getMarket,19,19,19,5,1,1,1,,\n"
    "getMarketInfo,19,19,19,5,1,1,1,,\n"
    "getMarketPrices,19,19,19,5,,,1,,Market Price\n"
    "getMarketPricesCompressed,19,19,19,5,,,1,,Market Price\n"
    "getCompleteMarketPricesCompressed,19,19,19,5,,,1,,Market Price\n"
    "getMarketTradedVolume,19,19,19,5,,,1,,Market Data\n"
    "getMarketTradedVolumeCompressed,19,19,19,5,,,1,,Market Data\n"
    "getCurrentBets,19,19,19,5,,,1,5,Bet Data\n"
    "getMUBets,19,19,19,5,,,1,5,Bet Data\n"
    "getBetHistory,19,19,19,5,,,1,5,Bet Data\n"
    "getBet ,19,19,19,5,,,1,,Bet Data\n"
    "getBetLite,19,19,19,5,,,1,,Bet Data\n"
    "getBetMatchesLite,19,19,19,5,,,1,,Bet Data\n"
    "getAccountFunds,19,19,19,5,1,1,1,1,";

int getInt(const std::string& text) { return text.empty() ? 0 : AsInt(text); }

bool bfThrottle::loadDefaultThrottle()
{
    // init cuts the first line off its argument, so it is given a copy.
    std::string text = kDefaultText;
    return init(text);
}

bool bfThrottle::init(std::string& text)
{
    // Must come before the removal of the first line, where the version stands.
    const int version = AsInt(text);
    removeFirstLine(text);

    std::map<std::string, bfApiCall> calls;
    for (const std::string& line : splitLines(text)) {
        std::string key;
        bfApiCall row;
        // A name given twice keeps the row of its later line.
        if (parseRow(line, key, row))
            calls.insert_or_assign(std::move(key), std::move(row));
    }

    pelkLockHold hold(tableLock());
    mCalls = std::move(calls);
    mVersion = version;
    // A text without a usable row still replaces the table, which is then empty and not loaded.
    mLoaded = !mCalls.empty();
    // Takes the same lock a second time, which works because it is re-entrant.
    setThrottle();
    return mLoaded;
}

void bfThrottle::setThrottle()
{
    pelkLockHold hold(tableLock());
    if (mLoaded)
        setting.store(0);
}

bfApiCall* bfThrottle::getApiCall(const std::string& name)
{
    pelkLockHold hold(tableLock());
    // An unknown name gets a new default row, which size() then counts. The pointer may be used
    // after the lock is released, but only until a later init replaces the rows.
    return &mCalls[name];
}

int bfThrottle::version() const
{
    pelkLockHold hold(tableLock());
    return mVersion;
}

bool bfThrottle::isLoaded() const
{
    pelkLockHold hold(tableLock());
    return mLoaded;
}

size_t bfThrottle::size() const
{
    pelkLockHold hold(tableLock());
    return mCalls.size();
}

bfThrottle& bfThrottleHandle::instance()
{
    // Built on first use and never deleted, so it can still be used while statics are destroyed at
    // exit.
    static bfThrottle* const table = new bfThrottle;
    return *table;
}
