// The field-by-field trace of one bet, for diagnostics.
#include <string>

#include "foundation/timetext.h"
#include "foundation/trace.h"
#include "market/bet.h"
#include "market/bet_id.h"

namespace {

// The lowest level that passes the early return in trace(). If this level changes, the test there
// has to change with it.
constexpr int kBetTraceLevel = 3;

// One trace line "<label><value>" at the bet-trace level.
template <typename Value>
void traceLine(const char* label, const Value& value)
{
    // Label and value are streamed with nothing between them, so the separator has to be part of
    // the label.
    if (gTrace.beginLine(kBetTraceLevel))
        gTrace << label << value << std::endl;
}

const char* trueFalse(bool value) { return value ? "true" : "false"; }

}  // namespace

void pelkBet::trace(const std::string& caller)
{
    // Tested once here as well as per line, because the arguments below (date text, id text,
    // isOK2Display) are worked out before traceLine can check the level. At level 2 or lower none
    // of that work is done.
    if (gTrace.getTraceLevel() <= 2)
        return;
    traceLine("Bet Trace called by ", caller);
    traceLine("apiCalls: ", apiCalls);
    traceLine("returnedByGetMUBets: ", returnedByGetMUBets);
    traceLine("betType: ", betType);
    traceLine("Price: ", price);
    traceLine("Size: ", size);
    traceLine("Locked: ", locked);
    traceLine("Market Id: ", marketId);
    traceLine("placed: ", trueFalse(placed));
    traceLine("placedDate: ", StringDateTime(placedDate));
    traceLine("bet id: ", betIdToString(betId));
    traceLine("averagePriceMatched: ", averagePriceMatched);
    traceLine("status: ", status);
    traceLine("matchedSize: ", matchedSize);
    traceLine("unmatchedSize: ", unmatchedSize);
    traceLine("selectionId", selectionId);
    traceLine("isOK2Display(): ", trueFalse(isOK2Display()));
}
