/*
 * Turns the exchange's order replies into records, and gathered instructions into request bodies.
 * A reply's root node goes through readExecution, which appends one report for each element of the
 * instruction reports and has it read its own members. Lookups by bet id or by instruction key
 * then go through indexes that are filled on demand from those reports and point into them, so the
 * records must outlive what is found. In the other direction, BetOrdersLists gathers instruction
 * texts in parallel lists, BetOrdersBody joins such texts into one body, and
 * ReadSentPlaceInstruction turns a sent text back into fields.
 */
#include "exchange/order_records.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <type_traits>
#include <utility>

#include "market/bet_tools.h"
#include "exchange/json_read.h"
#include "foundation/conversions.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/doc/doc_node.h"

using ngJson::field;
using ngJson::named;
using ngJson::readField;

namespace {

// Visits the members of an object node: visit(name, node).
template <typename Visit>
void eachMember(pelkXMLNode& object, Visit visit)
{
    for (pelkXMLNodeIterator members(&object); !members.end(); members++)
        visit(*members.first(), *members.second());
}

// printf's "%e" (six digits, a signed exponent of at least two), written
// without the locale and format parsing of printf: every report key holds
// five of these.
void appendNumber(std::string& out, double value)
{
    // The longest finite result takes 14 characters (sign, digit, point, six decimals, "e", sign,
    // three exponent digits), so the buffer has room to spare. 2.5 becomes "2.500000e+00".
    char digits[64];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 6);
    if (written.ec == std::errc())
        out.append(digits, written.ptr);
    else
        out += AsString(value, false);
}

// Size 2 at price 3.5 with persistence "LAPSE" adds "LimitOrder2.000000e+00_3.500000e+00LAPSE".
// Keys are compared as whole text, so any change of spelling here must be made wherever the
// matching key is built.
void appendKey(std::string& out, const Bet_LimitOrder& order)
{
    out += "LimitOrder";
    appendNumber(out, order.size);
    out += '_';
    appendNumber(out, order.price);
    out += order.persistenceType;
}

// The underscore keeps the two numbers apart; the liability takes the place the size has in a
// limit order.
void appendKey(std::string& out, const Bet_LimitOnCloseOrder& order)
{
    out += "LimitOnCloseOrder";
    appendNumber(out, order.liability);
    out += '_';
    appendNumber(out, order.price);
}

void appendKey(std::string& out, const Bet_MarketOnCloseOrder& order)
{
    out += "MarketOnCloseOrder";
    appendNumber(out, order.liability);
}

// The type of the part picks the appendKey overload, so the overload for a further part belongs
// above this template with the others.
template <typename Part>
std::string keyOf(const Part& part)
{
    std::string key;
    appendKey(key, part);
    return key;
}

}  // namespace

// ---- instructions and reports -----------------------------------------------------

std::string Bet_LimitOrder::asString() const { return keyOf(*this); }

// Only members present in the object are visited, so a field the reply leaves out keeps the value
// it had before the call.
void Bet_LimitOrder::read(pelkXMLNode& node)
{
    eachMember(node, [&](const pelkQuickString& name, pelkXMLNode& value) {
        readField(name, value, field("size", size), field("price", price),
                  field("persistenceType", persistenceType));
    });
}

std::string Bet_LimitOnCloseOrder::asString() const { return keyOf(*this); }

void Bet_LimitOnCloseOrder::read(pelkXMLNode& node)
{
    eachMember(node, [&](const pelkQuickString& name, pelkXMLNode& value) {
        readField(name, value, field("liability", liability), field("price", price));
    });
}

std::string Bet_MarketOnCloseOrder::asString() const { return keyOf(*this); }

void Bet_MarketOnCloseOrder::read(pelkXMLNode& node)
{
    eachMember(node, [&](const pelkQuickString& name, pelkXMLNode& value) {
        readField(name, value, field("liability", liability));
    });
}

// The key is the order type, selection id and side run together, then all three order parts. The
// handicap is not in it. Bet_PlaceExecutionReport::find compares such keys with the one a tool
// builds, so the order of the pieces is part of the match.
std::string Bet_PlaceInstruction::asString() const
{
    std::string key;
    // The three parts take 107 characters before the persistence type (35, 42 and 30 with
    // two-digit exponents), so 160 normally spares the string from growing.
    key.reserve(160);
    key += orderType;
    // Twenty-four characters hold any 64-bit integer with its sign, which is why the conversion's
    // error code is not looked at.
    char digits[24];
    key.append(digits, std::to_chars(digits, digits + sizeof digits, selectionId).ptr);
    key += side;
    // All three parts go in whatever the order type is; a part that is not used still adds its
    // name and its numbers, so both sides of a comparison must hold the same values there too.
    appendKey(key, limitOrder);
    appendKey(key, limitOnCloseOrder);
    appendKey(key, marketOnCloseOrder);
    return key;
}

void Bet_PlaceInstruction::read(pelkXMLNode& node)
{
    eachMember(node, [&](const pelkQuickString& name, pelkXMLNode& value) {
        if (named(name, "limitOrder"))
            limitOrder.read(value);
        else if (named(name, "limitOnCloseOrder"))
            limitOnCloseOrder.read(value);
        else if (named(name, "marketOnCloseOrder"))
            marketOnCloseOrder.read(value);
        else
            readField(name, value, field("orderType", orderType), field("side", side),
                      field("selectionId", selectionId), field("handicap", handicap));
    });
}

// The bet id read here is the one byBetId files the report by; the echoed instruction is read into
// a record of its own.
void Bet_PlaceInstructionReport::read(pelkXMLNode& node)
{
    eachMember(node, [&](const pelkQuickString& name, pelkXMLNode& value) {
        if (named(name, "instruction"))
            instruction.read(value);
        else
            readField(name, value, field("status", status), field("errorCode", errorCode),
                      field("betId", betId), field("placedDate", placedDate),
                      field("averagePriceMatched", averagePriceMatched),
                      field("sizeMatched", sizeMatched));
    });
}

void Bet_CancelInstructionReport::read(pelkXMLNode& node)
{
    eachMember(node, [&](const pelkQuickString& name, pelkXMLNode& value) {
        if (named(name, "instruction")) {
            eachMember(value, [&](const pelkQuickString& inner, pelkXMLNode& member) {
                readField(inner, member, field("betId", instruction.betId),
                          field("sizeReduction", instruction.sizeReduction));
            });
        } else if (named(name, "sizeCancelled")) {
            ngJson::readValue(value, sizeCancelled);
            if (instruction.sizeReduction == 0)
                instruction.sizeReduction = sizeCancelled;
        } else {
            readField(name, value, field("status", status), field("errorCode", errorCode),
                      field("cancelledDate", cancelledDate));
        }
    });
}

// A replace is a cancel and a placement, each with a status and error code of its own beside the
// ones of the whole, so the three must be looked at separately.
void Bet_ReplaceInstructionReport::read(pelkXMLNode& node)
{
    eachMember(node, [&](const pelkQuickString& name, pelkXMLNode& value) {
        if (named(name, "cancelInstructionReport"))
            cancelInstructionReport.read(value);
        else if (named(name, "placeInstructionReport"))
            placeInstructionReport.read(value);
        else
            readField(name, value, field("status", status), field("errorCode", errorCode));
    });
}

void Bet_UpdateInstructionReport::read(pelkXMLNode& node)
{
    eachMember(node, [&](const pelkQuickString& name, pelkXMLNode& value) {
        if (named(name, "instruction")) {
            eachMember(value, [&](const pelkQuickString& inner, pelkXMLNode& member) {
                readField(inner, member, field("betId", instruction.betId),
                          field("newPersistenceType", instruction.newPersistenceType));
            });
        } else {
            readField(name, value, field("status", status), field("errorCode", errorCode));
        }
    });
}

// ---- execution reports -----------------------------------------------------------------

namespace {

// The bet id each kind of report is filed by (empty: not filed).
const std::string& filedBetId(const Bet_PlaceInstructionReport& report) { return report.betId; }
// The id comes from the echoed instruction; a cancel report without that echo has none to be filed
// by.
const std::string& filedBetId(const Bet_CancelInstructionReport& report)
{
    return report.instruction.betId;
}
// Filed by the bet that was cancelled. The id of the bet placed instead is in
// placeInstructionReport and finds nothing in this index.
const std::string& filedBetId(const Bet_ReplaceInstructionReport& report)
{
    return report.cancelInstructionReport.instruction.betId;
}
const std::string& filedBetId(const Bet_UpdateInstructionReport& report)
{
    return report.instruction.betId;
}

}  // namespace

// mFiled counts the reports already looked at, so a call handles only those appended since: with 3
// filed and 2 added, it visits positions 3 and 4. Reports may therefore only be appended, and a
// bet id changed after its report was visited goes unnoticed. Although const, the call writes the
// index and takes no lock, so threads sharing a report must take turns.
template <typename Report>
const std::map<std::string, Report*>& Bet_ExecutionReport<Report>::byBetId() const
{
    for (; mFiled < instructionReports.size(); ++mFiled) {
        // The index borrows the report, which its list owns through a pointer, so growth of the
        // list leaves the entry valid. Of two reports with one bet id the later replaces the
        // earlier.
        Report* report = instructionReports[mFiled].get();
        if (const std::string& betId = filedBetId(*report); !betId.empty())
            mByBetId[betId] = report;
    }
    return mByBetId;
}

// Null when no report was filed under the id, which includes the empty id. A pointer returned
// stays owned by this execution report.
template <typename Report>
const Report* Bet_ExecutionReport<Report>::reportFor(const std::string& betId) const
{
    const auto& filed = byBetId();
    const auto found = filed.find(betId);
    return found == filed.end() ? nullptr : found->second;
}

namespace {

// Report comes first because callers must name it, while Execution is deduced. A null root leaves
// the execution untouched, and a second read into the same object appends its reports after the
// earlier ones.
template <typename Report, typename Execution>
void readExecution(Execution& execution, pelkXMLNode* root)
{
    if (!root)
        return;
    eachMember(*root, [&](const pelkQuickString& name, pelkXMLNode& value) {
        if (named(name, "instructionReports")) {
            // An element without members (also the one node of an empty
            // array) still takes its position: reports pair by position.
            auto report = std::make_unique<Report>();
            report->read(value);
            execution.instructionReports.push_back(std::move(report));
        } else {
            readField(name, value, field("customerRef", execution.customerRef),
                      field("status", execution.status), field("errorCode", execution.errorCode),
                      field("marketId", execution.marketId));
        }
    });
}

}  // namespace

// The member bodies and the filedBetId overloads exist only in this source file, so other files
// link against these instantiations. A new kind of report needs both an overload above and a line
// here.
template class Bet_ExecutionReport<Bet_PlaceInstructionReport>;
template class Bet_ExecutionReport<Bet_CancelInstructionReport>;
template class Bet_ExecutionReport<Bet_ReplaceInstructionReport>;
template class Bet_ExecutionReport<Bet_UpdateInstructionReport>;

void Bet_PlaceExecutionReport::fromJson(pelkXMLNode* root)
{
    readExecution<Bet_PlaceInstructionReport>(*this, root);
}

void Bet_CancelExecutionReport::fromJson(pelkXMLNode* root)
{
    readExecution<Bet_CancelInstructionReport>(*this, root);
}

void Bet_ReplaceExecutionReport::fromJson(pelkXMLNode* root)
{
    readExecution<Bet_ReplaceInstructionReport>(*this, root);
}

void Bet_UpdateExecutionReport::fromJson(pelkXMLNode* root)
{
    readExecution<Bet_UpdateInstructionReport>(*this, root);
}

// Filled step by step as byBetId is, but with no report passed over. Instructions with equal keys
// share one entry, which holds the last of their reports; at() still tells them apart by position.
const std::map<std::string, Bet_PlaceInstructionReport*>& Bet_PlaceExecutionReport::byKey() const
{
    for (; mKeyed < instructionReports.size(); ++mKeyed) {
        Bet_PlaceInstructionReport* report = instructionReports[mKeyed].get();
        mByKey[report->asString()] = report;
    }
    return mByKey;
}

// The match is on exact text: the tool's key for this operation must spell its numbers and parts
// just as the report's does. A null tool or an unmatched key gives null.
Bet_PlaceInstructionReport* Bet_PlaceExecutionReport::find(const pelkBetTools* tool,
                                                           const std::string& operation) const
{
    if (!tool)
        return nullptr;
    const auto& keyed = byKey();
    const auto found = keyed.find(tool->asPlaceInstructionKey(operation));
    return found == keyed.end() ? nullptr : found->second;
}

// Positions are those of the reply's elements, since readExecution keeps a place even for an empty
// one. A position past the end gives null, as when the reply holds fewer reports than instructions
// sent.
const Bet_PlaceInstructionReport* Bet_PlaceExecutionReport::at(size_t position) const
{
    return position < instructionReports.size() ? instructionReports[position].get() : nullptr;
}

// ---- the batch -------------------------------------------------------------------------

// ---- sent instructions -------------------------------------------------------------

namespace {

// A cursor over a text of makePlaceLimitOrder's form. Each step takes one
// expected part; the first that does not match ends the read, and the
// caller then parses the text as JSON.
class SentText {
public:
    // The cursor only views the text, which must outlive it.
    explicit SentText(std::string_view text)
        : mRest(text)
    {
    }

    bool literal(std::string_view part)
    {
        // substr cuts at the end of the text, so a remainder shorter than the part simply compares
        // unequal. Nothing is consumed on a mismatch, which lets a caller try an optional part and
        // go on from the same place.
        if (mRest.substr(0, part.size()) != part)
            return false;
        mRest.remove_prefix(part.size());
        return true;
    }

    // An upper-case word up to its closing quote (side, persistence, type):
    // no escape, so its text is its value.
    bool word(std::string& out)
    {
        size_t length = 0;
        while (length < mRest.size()
               && ((mRest[length] >= 'A' && mRest[length] <= 'Z') || mRest[length] == '_'))
            ++length;
        // The closing quote must be there but is left for the next literal, which begins with it.
        // "BACK" passes; "Back" stops at the "a" and fails.
        if (length == 0 || length >= mRest.size() || mRest[length] != '"')
            return false;
        out.assign(mRest.data(), length);
        mRest.remove_prefix(length);
        return true;
    }

    // A plain decimal ("-", digits, at most one point) of at most 15 digits,
    // which every reader rounds alike; anything longer is left to the parse.
    template <typename Number>
    bool number(Number& out)
    {
        // A point ends the scan of an integer: "12.5" read as a selection id yields 12, and the
        // next literal then fails on ".5", which sends the whole text to the JSON parse. An
        // exponent ends the scan likewise.
        size_t length = mRest.substr(0, 1) == "-" ? 1 : 0;
        int digits = 0;
        bool point = false;
        for (; length < mRest.size(); ++length) {
            const char c = mRest[length];
            if (c >= '0' && c <= '9')
                ++digits;
            else if (c == '.' && !point && std::is_floating_point_v<Number>)
                point = true;
            else
                break;
        }
        // The digit count is tested first, so length is at least 1 when the last character is
        // looked at. "2." is refused here, as JSON does not allow it.
        if (digits == 0 || digits > 15 || mRest[length - 1] == '.')
            return false;
        // The conversion must use up all that was scanned; an integer too large for its type
        // reports an error and also goes to the parse.
        const auto [end, error] = std::from_chars(mRest.data(), mRest.data() + length, out);
        if (error != std::errc() || end != mRest.data() + length)
            return false;
        mRest.remove_prefix(length);
        return true;
    }

    bool end() const { return mRest.empty(); }

private:
    std::string_view mRest;
};

// The fields of makePlaceLimitOrder's text, in its order; false on any
// other text.
bool readLimitOrderText(std::string_view text, Bet_PlaceInstruction& out)
{
    // The literals must match the written text to the space, so a change of makePlaceLimitOrder's
    // layout makes this return false and costs the short cut, not the result. On false, `out` may
    // be partly filled.
    SentText in(text);
    if (!in.literal(R"({ "orderType": ")") || !in.word(out.orderType)
        || !in.literal(R"(", "selectionId": )") || !in.number(out.selectionId))
        return false;
    // The handicap may be missing, and then keeps its initial value; once its name has matched, a
    // number has to follow.
    if (in.literal(R"(, "handicap": )") && !in.number(out.handicap))
        return false;
    Bet_LimitOrder& order = out.limitOrder;
    return in.literal(R"(, "side": ")") && in.word(out.side)
           && in.literal(R"(", "limitOrder": { "size": )") && in.number(order.size)
           && in.literal(R"(, "price": )") && in.number(order.price)
           && in.literal(R"(, "persistenceType": ")") && in.word(order.persistenceType)
           && in.literal(R"(" }})") && in.end();
}

}  // namespace

Bet_PlaceInstruction ReadSentPlaceInstruction(const std::string& text)
{
    Bet_PlaceInstruction sent;
    if (readLimitOrderText(text, sent))
        return sent;
    // The failed short cut may have set some fields, such as the order type and selection id, so
    // the parse starts from a fresh record.
    sent = Bet_PlaceInstruction{};
    // A text that cannot be parsed raises no error here: the caller gets the freshly initialised
    // instruction.
    pelkXMLDoc parsed;
    if (parsed.parseJSONFromCString(text.c_str(), static_cast<long>(text.size()))
        && parsed.getRootNode())
        sent.read(*parsed.getRootNode());
    return sent;
}

// Exchange 1, market 123 and the texts A and B give {"marketId": "1.123", "instructions": [ A,
// B]}. The texts go in as they stand, without escaping, so each must already be a complete JSON
// object, and no pointer may be null.
std::string BetOrdersBody(int exchangeId, long long marketId,
                          const std::vector<const std::string*>& instructions)
{
    // The fixed text takes 37 characters and the two numbers with their point at most 32, so 96 is
    // enough; the 2 added for each text pays for its ", ".
    size_t length = 96;  // the head and the close
    for (const std::string* text : instructions)
        length += text->size() + 2;
    std::string body;
    body.reserve(length);
    body += "{\"marketId\": \"";
    body += std::to_string(exchangeId);
    body += '.';
    body += std::to_string(marketId);
    body += "\", \"instructions\": [ ";
    for (size_t i = 0; i < instructions.size(); ++i) {
        if (i > 0)
            body += ", ";
        body += *instructions[i];
    }
    body += "]}";
    return body;
}

bool BetOrdersLists::add(pelkBetTools* owner, std::string text, long long betId, bool needsBetId)
{
    // Every refusal comes before the first list is touched, so a false return leaves the lists as
    // they were.
    if (!owner || text.empty() || (needsBetId && betId < 1))
        return false;
    // tools names each owner once, while the other three lists get one entry per instruction:
    // adding for A, A and B leaves tools as A, B and owners as A, A, B. Positions in tools
    // therefore do not match those in the rest.
    if (std::find(tools.begin(), tools.end(), owner) == tools.end())
        tools.push_back(owner);
    instructions.push_back(std::move(text));
    // An entry goes in even when no bet id is needed, so that index i means the same instruction
    // in instructions, betIds and owners.
    betIds.push_back(needsBetId ? std::to_string(betId) : "");
    owners.push_back(owner);
    return true;
}

// The batch borrows the lists by address, so this object must stay alive and in place until the
// batch has ended, and an add() in the meantime would change the lists under it.
BetOrdersStruct BetOrdersLists::batch(const std::string& operation)
{
    BetOrdersStruct batch;
    batch.tools = &tools;
    batch.instructions = &instructions;
    batch.betIds = &betIds;
    batch.owners = &owners;
    batch.operation = operation;
    return batch;
}
