#pragma once
// Records of the four order operations (placeOrders, cancelOrders,
// replaceOrders, updateOrders): the execution reports their replies are
// read into, the text keys a placement report is found by, and the batch
// record that carries one batch from an entry point to the operation.
//
// Plain data, no lock: a report lives on the stack of the one thread that
// sends its batch. An execution report owns its instruction reports; its
// maps only point into that list.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class pelkBetTools;
class pelkXMLNode;

// ---- instructions and their reports ------------------------------------------

struct Bet_LimitOrder {
    double size = 0;
    double price = 0;
    std::string persistenceType;
    std::string asString() const;
    void read(pelkXMLNode& node);
};

struct Bet_LimitOnCloseOrder {
    double liability = 0;
    double price = 0;
    std::string asString() const;
    void read(pelkXMLNode& node);
};

struct Bet_MarketOnCloseOrder {
    double liability = 0;
    std::string asString() const;
    void read(pelkXMLNode& node);
};

struct Bet_PlaceInstruction {
    std::string orderType;
    int64_t selectionId = 0;
    double handicap = 0;
    std::string side;
    Bet_LimitOrder limitOrder;
    Bet_LimitOnCloseOrder limitOnCloseOrder;
    Bet_MarketOnCloseOrder marketOnCloseOrder;
    // The report key: every part joined, doubles in "%e" form.
    std::string asString() const;
    void read(pelkXMLNode& node);
};

struct Bet_PlaceInstructionReport {
    std::string status;
    std::string errorCode;
    Bet_PlaceInstruction instruction;
    std::string betId;
    std::string placedDate;
    double averagePriceMatched = 0;
    double sizeMatched = 0;
    std::string asString() const { return instruction.asString(); }
    void read(pelkXMLNode& node);
};

struct Bet_CancelInstruction {
    std::string betId;
    double sizeReduction = 0;
};

struct Bet_CancelInstructionReport {
    std::string status;
    std::string errorCode;
    Bet_CancelInstruction instruction;
    double sizeCancelled = 0;
    std::string cancelledDate;
    // "sizeCancelled" also goes into the instruction's sizeReduction while
    // that is 0 when it is read: after a full cancel it holds the size
    // cancelled.
    void read(pelkXMLNode& node);
};

struct Bet_ReplaceInstructionReport {
    std::string status;
    std::string errorCode;
    Bet_CancelInstructionReport cancelInstructionReport;
    Bet_PlaceInstructionReport placeInstructionReport;
    void read(pelkXMLNode& node);
};

struct Bet_UpdateInstruction {
    std::string betId;
    std::string newPersistenceType;
};

struct Bet_UpdateInstructionReport {
    std::string status;
    std::string errorCode;
    Bet_UpdateInstruction instruction;
    void read(pelkXMLNode& node);
};

// ---- execution reports ---------------------------------------------------------

// What the four execution reports share: the top texts, the owned reports
// in reply order and the reports by the bet id each names.
template <typename Report>
class Bet_ExecutionReport {
public:
    Bet_ExecutionReport() = default;
    Bet_ExecutionReport(const Bet_ExecutionReport&) = delete;
    Bet_ExecutionReport& operator=(const Bet_ExecutionReport&) = delete;

    // The whole request answered: "FAILURE" is definite, "TIMEOUT" is not.
    bool failed() const { return status == "FAILURE"; }
    bool timedOut() const { return status == "TIMEOUT"; }
    // The report filed under that bet id, or null.
    const Report* reportFor(const std::string& betId) const;
    // The reports by the bet id each names, none without one (a later
    // report of one id replaces an earlier). Filed on the first call, not
    // while a reply is read: a placement settles its reports by position
    // and never asks.
    const std::map<std::string, Report*>& byBetId() const;

    std::string customerRef;
    std::string status;
    std::string errorCode;
    std::string marketId;
    std::vector<std::unique_ptr<Report>> instructionReports;

private:
    mutable std::map<std::string, Report*> mByBetId;
    mutable size_t mFiled = 0;  // the reports filed in mByBetId so far
};

class Bet_PlaceExecutionReport : public Bet_ExecutionReport<Bet_PlaceInstructionReport> {
public:
    // Reads a reply's root object (null: nothing); members not listed are
    // skipped. Every element of "instructionReports" becomes one report, in
    // reply order; byBetId files each by its bet id.
    void fromJson(pelkXMLNode* root);
    // The report under the instruction's key for `operation`, or null.
    Bet_PlaceInstructionReport* find(const pelkBetTools* tool, const std::string& operation) const;
    // The report at that position of the reply, or null.
    const Bet_PlaceInstructionReport* at(size_t position) const;
    // The reports by key (a later report of one key replaces an earlier).
    // The keys are written on the first call, not while a reply is read:
    // a placement settles its reports by position and seldom asks.
    const std::map<std::string, Bet_PlaceInstructionReport*>& byKey() const;

private:
    mutable std::map<std::string, Bet_PlaceInstructionReport*> mByKey;
    mutable size_t mKeyed = 0;  // the reports filed in mByKey so far
};

class Bet_CancelExecutionReport : public Bet_ExecutionReport<Bet_CancelInstructionReport> {
public:
    // Reads a reply's root object (null: nothing); members not listed are
    // skipped. Every element of "instructionReports" becomes one report, in
    // reply order; byBetId files each by the instruction's bet id.
    void fromJson(pelkXMLNode* root);
};

class Bet_ReplaceExecutionReport : public Bet_ExecutionReport<Bet_ReplaceInstructionReport> {
public:
    // Reads a reply's root object (null: nothing); members not listed are
    // skipped. Every element of "instructionReports" becomes one report, in
    // reply order; byBetId files each by the bet being replaced (the
    // cancel part's bet id).
    void fromJson(pelkXMLNode* root);
};

class Bet_UpdateExecutionReport : public Bet_ExecutionReport<Bet_UpdateInstructionReport> {
public:
    // Reads a reply's root object (null: nothing); members not listed are
    // skipped. Every element of "instructionReports" becomes one report, in
    // reply order; byBetId files each by the instruction's bet id.
    void fromJson(pelkXMLNode* root);
};

// ---- the batch ---------------------------------------------------------------------

// One batch of one operation for one market, built on the stack of the
// entry point that sends it and read by the operation's thread; the entry
// point joins that thread before touching the lists or the instructions
// again. Nothing here is owned.
struct BetOrdersStruct {
    // The bet instructions of the batch, all of one market (the first
    // non-null one names it).
    std::vector<pelkBetTools*>* tools = nullptr;
    // The JSON instructions, in sending order.
    std::vector<std::string>* instructions = nullptr;
    // Beside each instruction: the decimal bet id it names. Every operation
    // but "place" and "placeUpdate"; an instruction without a positive id
    // is not sent.
    std::vector<std::string>* betIds = nullptr;
    // Beside each instruction: the bet instruction that asked for it and
    // gets its outcome. Null: `tools`, position by position.
    std::vector<pelkBetTools*>* owners = nullptr;
    // "place", "placeUpdate", "cancel", "cancelUpdate", "update" or "reprice".
    std::string operation;
    // 0, or -1 when the client was not logged in.
    int result = 0;
};

// A placement instruction read back from the text that was sent: the form
// pelkBetfairNg::makePlaceLimitOrder writes is read directly, any other
// text through the JSON parse, with the same result either way.
Bet_PlaceInstruction ReadSentPlaceInstruction(const std::string& text);

// The body of an order request: the market id "<exchange>.<number>" and the
// instruction texts joined with ", ".
std::string BetOrdersBody(int exchangeId, long long marketId,
                          const std::vector<const std::string*>& instructions);

// The lists a BetOrdersStruct points at, owned, for an entry point to fill.
class BetOrdersLists {
public:
    // Appends one instruction for `owner`: nothing for a null owner, an
    // empty text, or a bet id below 1 where `needsBetId`. True when added.
    bool add(pelkBetTools* owner, std::string text, long long betId, bool needsBetId);
    // A batch over these lists; valid while they live unchanged.
    BetOrdersStruct batch(const std::string& operation);
    bool empty() const { return instructions.empty(); }

    std::vector<pelkBetTools*> tools;  // each owner once, in first-use order
    std::vector<std::string> instructions;
    std::vector<std::string> betIds;
    std::vector<pelkBetTools*> owners;
};
