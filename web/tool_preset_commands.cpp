// The tool presets: "/getTools" answers the ten stored presets (seeding an
// empty one from the data directory's "<key>.xml"), and each tool panel's
// command fills its record from the request, hands it to the trading
// engine for a named market and stores it as the preset. One table row per
// command says all that differs between them.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "app/app.h"
#include "app/ksdb.h"
#include "foundation/text.h"
#include "market/tool_settings.h"
#include "web/handler.h"
#include "web/parameter_check.h"
#include "web/trading_commands.h"

namespace {

constexpr const char* kSuccess = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>";

// The preset keys in the order of the "/getTools" reply.
constexpr const char* kPresetKeys[] = {
    "toolstoploss", "tooltickoffset", "toolbackfield", "toollayfield", "toolfillorkill",
    "tooldripfeed", "toolautohedge",  "toolchaser",    "tooloco",      "toolstopentry",
};

// A request parameter and the record setter it feeds.
template <typename Record>
struct PresetField {
    const char* parameter;
    void (*set)(Record& record, const std::string& text);
};

template <typename Record>
struct PresetCommand {
    const char* key;
    std::span<const PresetField<Record>> fields;
    bool needsSubmit;  // the operation runs only with "Submit" exactly "true"
    // The trading engine's operation on (exchange, market); the reply to
    // send, "" for the success text.
    std::string (*hand)(const std::string& exchange, const std::string& market, Record& record);
    // The prices and stakes the record would send to the exchange, checked
    // as "/betRunner" checks its own: nullptr, or the refusal's text.
    const char* (*check)(const Record& record) = nullptr;
};

#define OV_FIELD(Record, parameter, setter)                                                        \
    PresetField<Record>                                                                            \
    {                                                                                              \
        parameter, [](Record& record, const std::string& text) { record.setter(text); }            \
    }

// Every field from the request (an absent parameter reads as empty, so no
// default survives), the operation when a market is named, then the preset.
template <typename Record>
bool runPresetCommand(OVHandler& handler, const PresetCommand<Record>& row, Record record)
{
    std::string text;
    for (const PresetField<Record>& field : row.fields) {
        handler.getParameter(field.parameter, text);
        field.set(record, text);
    }
    std::string exchange;
    std::string market;
    std::string submit;
    handler.getParameter("Exchange", exchange);
    handler.getParameter("Market", market);
    handler.getParameter("Submit", submit);
    std::string reply;
    if (!exchange.empty() && !market.empty() && (!row.needsSubmit || submit == "true")) {
        // Refused before anything changes: no tool armed, no preset stored.
        if (const char* refusal = row.check ? row.check(record) : nullptr) {
            handler.respondInvalidQuery(refusal, 400);
            return false;
        }
        reply = row.hand(exchange, market, record);
    }
    if (!KSDB().saveSetting(row.key, record.asXML(true)))
        reply = KSDB::notSavedReply();
    ovRespondXML(handler, reply.empty() ? kSuccess : reply);
    return true;
}

// ---- the checks -----------------------------------------------------------

// The first refusal of the texts' checks, in order; nullptr when all pass.
const char* firstRefusal(std::initializer_list<const char*> refusals)
{
    for (const char* refusal : refusals)
        if (refusal != nullptr)
            return refusal;
    return nullptr;
}

// A trigger order's leg: its stake, and its price when it is fixed (else
// the leg goes ticks from the last traded price, always a ladder price).
const char* legRefusal(const std::string& stake, const std::string& price,
                       const std::string& fixedPrice)
{
    return firstRefusal({ovtrading::stakeAmount(stake),
                         fixedPrice == "true" ? ovtrading::ladderPrice(price) : nullptr});
}

const char* fieldRefusal(const OVBackField& record)
{
    return firstRefusal(
        {ovtrading::ladderPrice(record.getPrice()), ovtrading::stakeAmount(record.getAmount())});
}

const char* dripFeedRefusal(const OVDripFeed& record)
{
    return firstRefusal(
        {ovtrading::stakeAmount(record.getAmount()), ovtrading::stakeAmount(record.getTotal())});
}

const char* ocoRefusal(const OVOCO& record)
{
    return firstRefusal(
        {legRefusal(record.getAmount1(), record.getPrice1(), record.getShowPrice1()),
         legRefusal(record.getAmount2(), record.getPrice2(), record.getShowPrice2())});
}

const char* stopEntryRefusal(const OVStopEntry& record)
{
    return legRefusal(record.getAmount1(), record.getPrice1(), record.getShowPrice1());
}

// ---- the rows -------------------------------------------------------------

constexpr PresetField<OVStopLoss> kStopLossFields[] = {
    OV_FIELD(OVStopLoss, "slActive", setActive),        OV_FIELD(OVStopLoss, "slRunner", setRunner),
    OV_FIELD(OVStopLoss, "slAmount", setValue),         OV_FIELD(OVStopLoss, "slType", setType),
    OV_FIELD(OVStopLoss, "slTrailing", setTrailingInd), OV_FIELD(OVStopLoss, "slHedged", setHedged),
    OV_FIELD(OVStopLoss, "slChaser", setChaser),
};
constexpr PresetCommand<OVStopLoss> kStopLoss = {
    "toolstoploss", kStopLossFields, false,
    [](const std::string& exchange, const std::string& market, OVStopLoss& record) {
        gApp.setStopLoss(exchange, market, record);
        return std::string();
    }};

constexpr PresetField<OVTickOffset> kTickOffsetFields[] = {
    OV_FIELD(OVTickOffset, "toActive", setActive),
    OV_FIELD(OVTickOffset, "toAmount", setValue),
    OV_FIELD(OVTickOffset, "toFillPercent", setFillValue),
    OV_FIELD(OVTickOffset, "toType", setType),
    OV_FIELD(OVTickOffset, "toHedged", setHedged),
};
constexpr PresetCommand<OVTickOffset> kTickOffset = {
    "tooltickoffset", kTickOffsetFields, false,
    [](const std::string& exchange, const std::string& market, OVTickOffset& record) {
        gApp.setTickOffset(exchange, market, record);
        return std::string();
    }};

constexpr PresetField<OVBackField> kBackFields[] = {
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
constexpr PresetField<OVBackField> kLayFields[] = {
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
    return gApp.betRunnerBackLay(market, exchange, record);
}
constexpr PresetCommand<OVBackField> kBack = {"toolbackfield", kBackFields, true, backLay,
                                              fieldRefusal};
constexpr PresetCommand<OVBackField> kLay = {"toollayfield", kLayFields, true, backLay,
                                             fieldRefusal};

constexpr PresetField<OVFillOrKill> kFillOrKillFields[] = {
    OV_FIELD(OVFillOrKill, "fokActive", setActive),
    OV_FIELD(OVFillOrKill, "fokSeconds", setSeconds),
};
constexpr PresetCommand<OVFillOrKill> kFillOrKill = {
    "toolfillorkill", kFillOrKillFields, false,
    [](const std::string& exchange, const std::string& market, OVFillOrKill& record) {
        gApp.setFillOrKill(exchange, market, record);
        return std::string();
    }};

constexpr PresetField<OVDripFeed> kDripFeedFields[] = {
    OV_FIELD(OVDripFeed, "dfActive", setActive),       OV_FIELD(OVDripFeed, "dfRunner", setRunner),
    OV_FIELD(OVDripFeed, "dfAmount", setAmount),       OV_FIELD(OVDripFeed, "dfTotal", setTotal),
    OV_FIELD(OVDripFeed, "dfBackOrLay", setBackOrLay), OV_FIELD(OVDripFeed, "dfSeconds", setSecond),
};
constexpr PresetCommand<OVDripFeed> kDripFeed = {
    "tooldripfeed", kDripFeedFields, true,
    [](const std::string& exchange, const std::string& market, OVDripFeed& record) {
        gApp.betRunnerDripFeed(market, exchange, record);  // market first
        return std::string();
    },
    dripFeedRefusal};

constexpr PresetField<OVAutoHedge> kAutoHedgeFields[] = {
    OV_FIELD(OVAutoHedge, "ahActive", setActive),
    OV_FIELD(OVAutoHedge, "ahRunner", setRunner),
    OV_FIELD(OVAutoHedge, "ahHour", setHour),
    OV_FIELD(OVAutoHedge, "ahMinute", setMinute),
    OV_FIELD(OVAutoHedge, "ahSecond", setSecond),
    OV_FIELD(OVAutoHedge, "ahResubmitSecond", setResubmitSecond),
    OV_FIELD(OVAutoHedge, "ahResubmit", setResubmit),
    OV_FIELD(OVAutoHedge, "ahPlusOrMinus", setPlusOrMinus),
};
constexpr PresetCommand<OVAutoHedge> kAutoHedge = {
    "toolautohedge", kAutoHedgeFields, true,
    [](const std::string& exchange, const std::string& market, OVAutoHedge& record) {
        gApp.setAutoHedge(exchange, market, record);
        return std::string();
    }};

constexpr PresetField<OVChaser> kChaserFields[] = {
    OV_FIELD(OVChaser, "cActive", setActive),  OV_FIELD(OVChaser, "cRunner", setRunner),
    OV_FIELD(OVChaser, "cTicks", setTicks),    OV_FIELD(OVChaser, "cMax", setMax),
    OV_FIELD(OVChaser, "cSeconds", setSecond),
};
constexpr PresetCommand<OVChaser> kChaser = {
    "toolchaser", kChaserFields, false,
    [](const std::string& exchange, const std::string& market, OVChaser& record) {
        gApp.setChaser(exchange, market, record);
        return std::string();
    }};

constexpr PresetField<OVOCO> kOcoFields[] = {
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
constexpr PresetCommand<OVOCO> kOco = {
    "tooloco", kOcoFields, true,
    [](const std::string& exchange, const std::string& market, OVOCO& record) {
        gApp.setOco(exchange, market, record);
        return std::string();
    },
    ocoRefusal};

constexpr PresetField<OVStopEntry> kStopEntryFields[] = {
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
constexpr PresetCommand<OVStopEntry> kStopEntry = {
    "toolstopentry", kStopEntryFields, true,
    [](const std::string& exchange, const std::string& market, OVStopEntry& record) {
        gApp.setStopEntry(exchange, market, record);
        return std::string();
    },
    stopEntryRefusal};

#undef OV_FIELD

OVBackField sideOf(bool back)
{
    OVBackField record;
    record.setBack(back);
    return record;
}

// The stored preset; an empty one is seeded once from its file, cut after
// the last ">" and stored even when that leaves nothing (then the file is
// read again next time). Once the settings could not be read (`read`
// false) the files' presets are shown, nothing is stored and the store is
// not tried again for this reply (each try may wait out a lock).
std::string presetOf(KSDB& db, const std::string& key, bool& read)
{
    const std::optional<std::string> stored =
        read ? db.readSetting(key) : std::optional<std::string>();
    read = stored.has_value();
    if (stored && !stored->empty())
        return *stored;
    const std::string data = OVApp::appDataPath();
    if (data.empty())
        return {};  // no data directory: never a file of the working directory
    std::string text = TrimXML(OVHandler::loadFile(data + key + ".xml"));
    if (read)
        db.saveSetting(key, text);
    return text;
}

}  // namespace

bool OVHandler::getTools()
{
    std::string presets;
    std::string head = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";
    KSDB db;
    bool read = true;
    for (const char* key : kPresetKeys)
        presets += presetOf(db, key, read);
    if (!read)
        head = KSDB::notReadReplyHead();
    std::string reply = head + presets + "</OVR>";
    ovRespondXML(*this, reply);
    return true;
}

bool OVHandler::setToolStopLoss() { return runPresetCommand(*this, kStopLoss, OVStopLoss()); }
bool OVHandler::setToolTickOffset() { return runPresetCommand(*this, kTickOffset, OVTickOffset()); }
bool OVHandler::setToolBack() { return runPresetCommand(*this, kBack, sideOf(true)); }
bool OVHandler::setToolLay() { return runPresetCommand(*this, kLay, sideOf(false)); }
bool OVHandler::setToolFillOrKill() { return runPresetCommand(*this, kFillOrKill, OVFillOrKill()); }
bool OVHandler::setToolDripFeed() { return runPresetCommand(*this, kDripFeed, OVDripFeed()); }
bool OVHandler::setToolAutoHedge() { return runPresetCommand(*this, kAutoHedge, OVAutoHedge()); }
bool OVHandler::setToolChaser() { return runPresetCommand(*this, kChaser, OVChaser()); }
bool OVHandler::setToolOCO() { return runPresetCommand(*this, kOco, OVOCO()); }
bool OVHandler::setToolStopEntry() { return runPresetCommand(*this, kStopEntry, OVStopEntry()); }
