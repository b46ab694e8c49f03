/*
 * Fills a tool record from a panel's request, hands it to the trading engine when the request asks
 * for that, and answers with the record as XML or with a refusal. A command leads to an entry of
 * kPanels, whose function calls runPanel with the panel's constant row and a fresh record. The row
 * supplies what differs: the fields, whether "Submit" is needed, the engine call and an optional
 * check. The tables are constant and each request works on its own record, so the state shared
 * between requests here is what lies behind gApp.
 */
#include "app/tool_panels.h"

#include <initializer_list>

#include "app/app.h"
#include "market/tool_settings.h"

namespace {

// A request parameter and the record setter it feeds.
template <typename Record>
struct PanelField {
    // The name is matched against the request as spelled here, so it has to agree with what the
    // panel sends.
    const char* parameter;
    // A plain function pointer, which a lambda without captures converts to; this lets the field
    // tables be compile-time constants.
    void (*set)(Record& record, const std::string& text);
};

// All that differs between panels besides their key and command.
template <typename Record>
struct PanelRow {
    // A view that does not own the fields: the array behind it must live as long as the row, as
    // the namespace-level tables below do.
    std::span<const PanelField<Record>> fields;
    bool needsSubmit;  // the hand-over runs only with "Submit" exactly "true"
    // The trading engine's operation on (exchange, market); the reply to
    // send, "" for the success text. It may adjust the record.
    std::string (*hand)(const std::string& exchange, const std::string& market, Record& record);
    // The prices and stakes the record would send to the exchange, checked
    // as "/betRunner" checks its own: nullptr, or the refusal's text.
    const char* (*check)(const Record& record, const OVPanelRequest& checks) = nullptr;
};

// Wraps a setter in a lambda without captures, so setters with differing return or parameter types
// fit the one pointer type as long as they accept a string. The record type has to be repeated
// because each table entry names its own type.
#define OV_FIELD(Record, parameter, setter)                                                        \
    PanelField<Record>                                                                             \
    {                                                                                              \
        parameter, [](Record& record, const std::string& text) { record.setter(text); }            \
    }

// Takes the record by value, already carrying anything the request does not send, such as the side
// of a back or lay order. An empty "Exchange" or "Market" is not a refusal: the hand-over is
// skipped and the preset is still returned. The same happens on "/setToolBack" with "Submit" as
// "TRUE", since only "true" counts.
template <typename Record>
OVPanelOutcome runPanel(const PanelRow<Record>& row, Record record, const OVPanelRequest& request)
{
    // Runs before the check and the hand-over, which both read the record, and also when neither
    // will run, so the preset reflects the request. The setter gets the parameter's text even when
    // it is empty.
    for (const PanelField<Record>& field : row.fields)
        field.set(record, request.parameter(field.parameter));
    const std::string exchange = request.parameter("Exchange");
    const std::string market = request.parameter("Market");
    OVPanelOutcome outcome;
    if (!exchange.empty() && !market.empty()
        && (!row.needsSubmit || request.parameter("Submit") == "true")) {
        // Nothing reaches the engine before the check has passed. On a refusal the function
        // returns with reply and preset not filled in, so a caller has to look at the refusal
        // first.
        outcome.refusal = row.check ? row.check(record, request) : nullptr;
        if (outcome.refusal != nullptr)
            return outcome;
        outcome.reply = row.hand(exchange, market, record);
    }
    outcome.preset = record.asXML(true);  // after the hand-over: it may adjust the record
    return outcome;
}

// ---- the checks -----------------------------------------------------------

// The first refusal of the texts' checks, in order; nullptr when all pass.
const char* firstRefusal(std::initializer_list<const char*> refusals)
{
    // The list is complete before the loop starts, so each check in it has already run; only the
    // earliest refusal is reported. A list of nullptr, "A", "B" gives "A".
    for (const char* refusal : refusals)
        if (refusal != nullptr)
            return refusal;
    return nullptr;
}

// A trigger order's leg: its stake, and its price when it is fixed (else
// the leg goes ticks from the last traded price, always a ladder price).
const char* legRefusal(const OVPanelRequest& checks, const std::string& stake,
                       const std::string& price, const std::string& fixedPrice)
{
    // The stake's refusal comes before the price's. Unless the flag is exactly "true" the price
    // text is not looked at, so a leftover price in an unused box refuses nothing.
    return firstRefusal(
        {checks.stakeAmount(stake), fixedPrice == "true" ? checks.ladderPrice(price) : nullptr});
}

// Serves the back and the lay panel. When both texts are bad the price's refusal is the one shown,
// the reverse of the order in legRefusal.
const char* fieldRefusal(const OVBackField& record, const OVPanelRequest& checks)
{
    return firstRefusal(
        {checks.ladderPrice(record.getPrice()), checks.stakeAmount(record.getAmount())});
}

// The single amount and the total both have to pass as stakes; a refusal of the amount is reported
// first.
const char* dripFeedRefusal(const OVDripFeed& record, const OVPanelRequest& checks)
{
    return firstRefusal(
        {checks.stakeAmount(record.getAmount()), checks.stakeAmount(record.getTotal())});
}

// Each leg follows its own fixed-price flag, so one may have its price checked and the other not.
// A refusal in leg 1 hides one in leg 2.
const char* ocoRefusal(const OVOCO& record, const OVPanelRequest& checks)
{
    return firstRefusal(
        {legRefusal(checks, record.getAmount1(), record.getPrice1(), record.getShowPrice1()),
         legRefusal(checks, record.getAmount2(), record.getPrice2(), record.getShowPrice2())});
}

// One leg only, held to the same rule as an OCO leg.
const char* stopEntryRefusal(const OVStopEntry& record, const OVPanelRequest& checks)
{
    return legRefusal(checks, record.getAmount1(), record.getPrice1(), record.getShowPrice1());
}

// ---- the rows -------------------------------------------------------------

constexpr PanelField<OVStopLoss> kStopLossFields[] = {
    OV_FIELD(OVStopLoss, "slActive", setActive),        OV_FIELD(OVStopLoss, "slRunner", setRunner),
    OV_FIELD(OVStopLoss, "slAmount", setValue),         OV_FIELD(OVStopLoss, "slType", setType),
    OV_FIELD(OVStopLoss, "slTrailing", setTrailingInd), OV_FIELD(OVStopLoss, "slHedged", setHedged),
    OV_FIELD(OVStopLoss, "slChaser", setChaser),
};
// No "Submit" is asked for and no check is set, so a request with an exchange and a market reaches
// the engine directly. The empty string returned stands for the success text.
constexpr PanelRow<OVStopLoss> kStopLoss = {
    kStopLossFields, false,
    [](const std::string& exchange, const std::string& market, OVStopLoss& record) {
        gApp.setStopLoss(exchange, market, record);
        return std::string();
    }};

// The parameter names and setters do not pair up by name: "toAmount" goes to setValue and
// "toFillPercent" to setFillValue.
constexpr PanelField<OVTickOffset> kTickOffsetFields[] = {
    OV_FIELD(OVTickOffset, "toActive", setActive),
    OV_FIELD(OVTickOffset, "toAmount", setValue),
    OV_FIELD(OVTickOffset, "toFillPercent", setFillValue),
    OV_FIELD(OVTickOffset, "toType", setType),
    OV_FIELD(OVTickOffset, "toHedged", setHedged),
};
constexpr PanelRow<OVTickOffset> kTickOffset = {
    kTickOffsetFields, false,
    [](const std::string& exchange, const std::string& market, OVTickOffset& record) {
        gApp.setTickOffset(exchange, market, record);
        return std::string();
    }};

// This list and kLayFields feed the same record type through the same setters and differ only in
// the parameter prefix, so a field added to one normally belongs in the other too. Neither sets
// the side; sideOf does.
constexpr PanelField<OVBackField> kBackFields[] = {
    OV_FIELD(OVBackField, "backActive", setActive),
    OV_FIELD(OVBackField, "backRunner", setRunner),
    OV_FIELD(OVBackField, "backAmount", setAmount),
    OV_FIELD(OVBackField, "backPrice", setPrice),
    OV_FIELD(OVBackField, "backPlusOrMinus", setPlusOrMinus),
    OV_FIELD(OVBackField, "backFillOrKill", setFillOrKill),
    OV_FIELD(OVBackField, "backStopLoss", setStopLoss),
    OV_FIELD(OVBackField, "backTickOffset", setTickOffset),
    OV_FIELD(OVBackField, "backTimerHours", setHour),
    OV_FIELD(OVBackField, "backTimerMinutes", setMinute),
    OV_FIELD(OVBackField, "backTimerSeconds", setSecond),
};
constexpr PanelField<OVBackField> kLayFields[] = {
    OV_FIELD(OVBackField, "layActive", setActive),
    OV_FIELD(OVBackField, "layRunner", setRunner),
    OV_FIELD(OVBackField, "layAmount", setAmount),
    OV_FIELD(OVBackField, "layPrice", setPrice),
    OV_FIELD(OVBackField, "layPlusOrMinus", setPlusOrMinus),
    OV_FIELD(OVBackField, "layFillOrKill", setFillOrKill),
    OV_FIELD(OVBackField, "layStopLoss", setStopLoss),
    OV_FIELD(OVBackField, "layTickOffset", setTickOffset),
    OV_FIELD(OVBackField, "layTimerHours", setHour),
    OV_FIELD(OVBackField, "layTimerMinutes", setMinute),
    OV_FIELD(OVBackField, "layTimerSeconds", setSecond),
};
// Market first for the field orders.
std::string backLay(const std::string& exchange, const std::string& market, OVBackField& record)
{
    // Both arguments are strings, so the compiler would not notice them swapped. Unlike the other
    // hand-overs, this one passes the engine's own text on as the reply.
    return gApp.betRunnerBackLay(market, exchange, record);
}
// Back and lay share the hand-over and the check; the side travels inside the record, not in the
// row.
constexpr PanelRow<OVBackField> kBack = {kBackFields, true, backLay, fieldRefusal};
constexpr PanelRow<OVBackField> kLay = {kLayFields, true, backLay, fieldRefusal};

// The side is set before runPanel fills in the request's fields, and no entry in the two field
// lists calls setBack, so the command alone decides between back and lay.
OVBackField sideOf(bool back)
{
    OVBackField record;
    record.setBack(back);
    return record;
}

constexpr PanelField<OVFillOrKill> kFillOrKillFields[] = {
    OV_FIELD(OVFillOrKill, "fokActive", setActive),
    OV_FIELD(OVFillOrKill, "fokSeconds", setSeconds),
};
// Takes effect without "Submit", like the stop loss, tick offset and chaser rows.
constexpr PanelRow<OVFillOrKill> kFillOrKill = {
    kFillOrKillFields, false,
    [](const std::string& exchange, const std::string& market, OVFillOrKill& record) {
        gApp.setFillOrKill(exchange, market, record);
        return std::string();
    }};

constexpr PanelField<OVDripFeed> kDripFeedFields[] = {
    OV_FIELD(OVDripFeed, "dfActive", setActive),       OV_FIELD(OVDripFeed, "dfRunner", setRunner),
    OV_FIELD(OVDripFeed, "dfAmount", setAmount),       OV_FIELD(OVDripFeed, "dfTotal", setTotal),
    OV_FIELD(OVDripFeed, "dfBackOrLay", setBackOrLay), OV_FIELD(OVDripFeed, "dfSeconds", setSecond),
};
// Needs "Submit", and both its amounts must pass dripFeedRefusal before the engine is called.
constexpr PanelRow<OVDripFeed> kDripFeed = {
    kDripFeedFields, true,
    [](const std::string& exchange, const std::string& market, OVDripFeed& record) {
        gApp.betRunnerDripFeed(market, exchange, record);  // market first
        return std::string();
    },
    dripFeedRefusal};

constexpr PanelField<OVAutoHedge> kAutoHedgeFields[] = {
    OV_FIELD(OVAutoHedge, "ahActive", setActive),
    OV_FIELD(OVAutoHedge, "ahRunner", setRunner),
    OV_FIELD(OVAutoHedge, "ahHour", setHour),
    OV_FIELD(OVAutoHedge, "ahMinute", setMinute),
    OV_FIELD(OVAutoHedge, "ahSecond", setSecond),
    OV_FIELD(OVAutoHedge, "ahResubmitSecond", setResubmitSecond),
    OV_FIELD(OVAutoHedge, "ahResubmit", setResubmit),
    OV_FIELD(OVAutoHedge, "ahPlusOrMinus", setPlusOrMinus),
};
// Needs "Submit" but leaves the check at its default nullptr, which runPanel takes as nothing to
// refuse.
constexpr PanelRow<OVAutoHedge> kAutoHedge = {
    kAutoHedgeFields, true,
    [](const std::string& exchange, const std::string& market, OVAutoHedge& record) {
        gApp.setAutoHedge(exchange, market, record);
        return std::string();
    }};

constexpr PanelField<OVChaser> kChaserFields[] = {
    OV_FIELD(OVChaser, "cActive", setActive),  OV_FIELD(OVChaser, "cRunner", setRunner),
    OV_FIELD(OVChaser, "cTicks", setTicks),    OV_FIELD(OVChaser, "cMax", setMax),
    OV_FIELD(OVChaser, "cSeconds", setSecond),
};
constexpr PanelRow<OVChaser> kChaser = {
    kChaserFields, false,
    [](const std::string& exchange, const std::string& market, OVChaser& record) {
        gApp.setChaser(exchange, market, record);
        return std::string();
    }};

// The suffixes 1 and 2 separate the legs. "ocoShowPrice1" decides whether "ocoPrice1" is checked,
// and the second pair works the same way.
constexpr PanelField<OVOCO> kOcoFields[] = {
    OV_FIELD(OVOCO, "ocoActive", setActive),
    OV_FIELD(OVOCO, "ocoRunner", setRunner),
    OV_FIELD(OVOCO, "ocoBackOrLay", setBackOrLay),
    OV_FIELD(OVOCO, "ocoOperator1", setOperator1),
    OV_FIELD(OVOCO, "ocoPriceCondition1", setPriceCondition1),
    OV_FIELD(OVOCO, "ocoAmount1", setAmount1),
    OV_FIELD(OVOCO, "ocoPrice1", setPrice1),
    OV_FIELD(OVOCO, "ocoLTPPrice1", setLTPPrice1),
    OV_FIELD(OVOCO, "ocoShowPrice1", setShowPrice1),
    OV_FIELD(OVOCO, "ocoOperator2", setOperator2),
    OV_FIELD(OVOCO, "ocoPriceCondition2", setPriceCondition2),
    OV_FIELD(OVOCO, "ocoAmount2", setAmount2),
    OV_FIELD(OVOCO, "ocoPrice2", setPrice2),
    OV_FIELD(OVOCO, "ocoLTPPrice2", setLTPPrice2),
    OV_FIELD(OVOCO, "ocoShowPrice2", setShowPrice2),
};
constexpr PanelRow<OVOCO> kOco = {
    kOcoFields, true,
    [](const std::string& exchange, const std::string& market, OVOCO& record) {
        gApp.setOco(exchange, market, record);
        return std::string();
    },
    ocoRefusal};

// The same fields as the first leg of kOcoFields under the prefix "se", which is why legRefusal
// can serve both.
constexpr PanelField<OVStopEntry> kStopEntryFields[] = {
    OV_FIELD(OVStopEntry, "seActive", setActive),
    OV_FIELD(OVStopEntry, "seRunner", setRunner),
    OV_FIELD(OVStopEntry, "seBackOrLay", setBackOrLay),
    OV_FIELD(OVStopEntry, "seOperator1", setOperator1),
    OV_FIELD(OVStopEntry, "sePriceCondition1", setPriceCondition1),
    OV_FIELD(OVStopEntry, "seAmount1", setAmount1),
    OV_FIELD(OVStopEntry, "sePrice1", setPrice1),
    OV_FIELD(OVStopEntry, "seLTPPrice1", setLTPPrice1),
    OV_FIELD(OVStopEntry, "seShowPrice1", setShowPrice1),
};
// The check receives the record after all fields are set, so it sees the price and its flag from
// the same request.
constexpr PanelRow<OVStopEntry> kStopEntry = {
    kStopEntryFields, true,
    [](const std::string& exchange, const std::string& market, OVStopEntry& record) {
        gApp.setStopEntry(exchange, market, record);
        return std::string();
    },
    stopEntryRefusal};

#undef OV_FIELD

// The "/getTools" order.
constexpr OVToolPanel kPanels[] = {
    {"toolstoploss", "/setToolStopLoss",
     [](const OVPanelRequest& request) { return runPanel(kStopLoss, OVStopLoss(), request); }},
    {"tooltickoffset", "/setToolTickOffset",
     [](const OVPanelRequest& request) { return runPanel(kTickOffset, OVTickOffset(), request); }},
    {"toolbackfield", "/setToolBack",
     [](const OVPanelRequest& request) { return runPanel(kBack, sideOf(true), request); }},
    {"toollayfield", "/setToolLay",
     [](const OVPanelRequest& request) { return runPanel(kLay, sideOf(false), request); }},
    {"toolfillorkill", "/setToolFillOrKill",
     [](const OVPanelRequest& request) { return runPanel(kFillOrKill, OVFillOrKill(), request); }},
    {"tooldripfeed", "/setToolDripFeed",
     [](const OVPanelRequest& request) { return runPanel(kDripFeed, OVDripFeed(), request); }},
    {"toolautohedge", "/setToolAutoHedge",
     [](const OVPanelRequest& request) { return runPanel(kAutoHedge, OVAutoHedge(), request); }},
    {"toolchaser", "/setToolChaser",
     [](const OVPanelRequest& request) { return runPanel(kChaser, OVChaser(), request); }},
    {"tooloco", "/setToolOCO",
     [](const OVPanelRequest& request) { return runPanel(kOco, OVOCO(), request); }},
    {"toolstopentry", "/setToolStopEntry",
     [](const OVPanelRequest& request) { return runPanel(kStopEntry, OVStopEntry(), request); }},
};

}  // namespace

// The view is over a constant array that lives as long as the process, so callers may keep it or
// pointers to its entries.
std::span<const OVToolPanel> ovToolPanels() { return kPanels; }

// Compares the whole command including the slash: "/setToolOCO" finds its panel, "setToolOCO"
// gives nullptr, which callers must test for. The pointer refers to the constant table and is not
// to be freed.
const OVToolPanel* ovToolPanelOf(std::string_view command)
{
    for (const OVToolPanel& panel : kPanels)
        if (command == panel.command)
            return &panel;
    return nullptr;
}

// For the key "tooloco" the result is "tooloco.xml", a bare name without a folder. Renaming a key
// therefore changes the file name as well.
std::string ovToolPanelSeedFile(const OVToolPanel& panel)
{
    return std::string(panel.key) + ".xml";
}
