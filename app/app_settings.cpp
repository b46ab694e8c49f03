// The application object's filter settings and stake sets: two texts of the
// settings store ("filters", "stakes") that the front end owns. Nothing is
// cached here; every operation reads the store, whose cache makes that cheap.
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/ksdb.h"
#include "exchange/betfair_filter.h"
#include "exchange/betfair_ng.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "app/stakes.h"

namespace {

constexpr const char* kStakesKey = "stakes";
constexpr std::string_view kSuccessHead = kOVRSuccessHead;
constexpr std::string_view kReplyTail = "</OVR>";
constexpr const char* kNoUserName = ovFixedReply<100, "Username not specified">;
constexpr const char* kSoundOnMark = "<soundStatus>true";

std::string successReply(const std::string& body) { return ovReply(0, {}, body); }

// The front end's buttons and panel defaults. The last three sets have seven
// buttons, not eight: the front end shows no eighth.
struct DefaultSet {
    const char* name;
    const char* buttons[OVStakes::kButtons];  // null after the last
};

const std::string& defaultStakes()
{
    static const std::string* const text = [] {
        static const DefaultSet sets[] = {
            {"STAKESET-STAKE", {"2", "4", "6", "8", "10", "12", "14", "21"}},
            {"STAKESET-LIABILITY", {"5", "7.50", "10", "12.50", "15", "17.50", "20", "30"}},
            {"STAKESET-TICK", {"1", "2", "3", "4", "5", "6", "7"}},
            {"STAKESET-HEDGEDTICK", {"2", "5", "10", "15", "20", "25", "30"}},
            {"STAKESET-PERCENTBANK", {"1", "2.5", "5", "7.5", "10", "15", "20"}},
        };
        static const std::pair<const char*, const char*> panel[] = {
            {"openTools", "true"},        {"openUnmatchedBets", "true"},
            {"openMatchedBets", "true"},  {"openPL", "true"},
            {"openSP", "true"},           {"openRunnerGraph", "true"},
            {"openMarketInfo", "true"},   {"openRules", "true"},
            {"showTools", "true"},        {"showUnmatchedBets", "true"},
            {"showMatchedBets", "true"},  {"showPL", "true"},
            {"showSP", "false"},          {"showRunnerGraph", "true"},
            {"showMarketInfo", "true"},   {"showRules", "true"},
            {"netRight", "false"},        {"keepInPlay", "false"},
            {"ladderAutoCentre", "true"}, {"ladderUnmatchedColumn", "H"},
            {"rightTicks", "1"},          {"soundStatus", "true"},
            {"colourStatus", "false"},    {"ladderReversed", "false"},
            {"stakeLiability", "S"},      {"betfairAPIDefault", "true"},
        };
        auto* built = new std::string("<globalStakes>");
        for (const DefaultSet& set : sets) {
            *built += "<stakeSet>";
            appendXMLElement(*built, "name", set.name);
            for (const char* button : set.buttons)
                if (button != nullptr)
                    appendXMLElement(*built, "button", button);
            *built += "</stakeSet>";
        }
        *built += "</globalStakes>";
        for (const auto& [name, value] : panel)
            appendXMLElement(*built, name, value);
        return built;
    }();
    return *text;
}

bool soundOnIn(const std::string& text) { return text.find(kSoundOnMark) != std::string::npos; }

// The stake text of the sets, or the default text for none.
std::string stakesText(const std::vector<OVStakes>& stakeSets, const std::string& panelSettings)
{
    if (stakeSets.empty())
        return defaultStakes();
    // Names and buttons are the browser's: escaped, so that a "<" or "&" in
    // them cannot break the document the front end parses back. The panel
    // text is the request handler's own elements, kept as given.
    std::string text = "<globalStakes>";
    for (const OVStakes& set : stakeSets) {
        text += "<stakeSet>";
        appendXMLElement(text, "name", set.getName());
        for (int i = 0; i < OVStakes::kButtons; ++i)
            appendXMLElement(text, "button", set.at(i));
        text += "</stakeSet>";
    }
    text += "</globalStakes>";
    text += panelSettings;
    return text;
}

// Each text's lock: held across a store and, for the stakes, the sound
// switch it sets (so that the switch follows the text stored last), and
// across a first read's store of a default (so that the default cannot
// overwrite a text stored meanwhile). Taken before the settings store's own
// lock and the exchange client's, never inside them. Never destroyed.
std::mutex& stakesLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::mutex& filtersLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

}  // namespace

std::string OVApp::getFilterSettings(std::string& userName)
{
    if (userName.empty())
        return kNoUserName;
    const std::optional<std::string> stored = KSDB().readSetting(pelkBetfairFilter::kSettingsKey);
    if (!stored)  // the defaults shown, marked as not read; nothing stored
        return KSDB::notReadReplyHead() + pelkBetfairFilter::defaultDocument()
               + std::string(kReplyTail);
    if (!stored->empty())
        return successReply(*stored);

    // Nothing stored: the client's filter answers the default document,
    // which is then stored as it was answered (under the lock, the text a
    // store made meanwhile, which the reload reads, stored again).
    std::lock_guard<std::mutex> hold(filtersLock());
    std::string reply = pelkBetfairNg::instance()->filters()->load();
    if (reply.size() >= kSuccessHead.size() + kReplyTail.size() && reply.starts_with(kSuccessHead)
        && reply.ends_with(kReplyTail)) {
        const std::size_t length = reply.size() - kSuccessHead.size() - kReplyTail.size();
        KSDB().saveSetting(pelkBetfairFilter::kSettingsKey,
                           reply.substr(kSuccessHead.size(), length));
    }
    return reply;
}

std::string OVApp::setFilterSettings(std::string& userName, std::string filters)
{
    if (userName.empty())
        return kNoUserName;
    std::lock_guard<std::mutex> hold(filtersLock());
    if (!KSDB().saveSetting(pelkBetfairFilter::kSettingsKey, std::move(filters)))
        return KSDB::notSavedReply();
    return successReply({});
}

std::string OVApp::getGlobalStakes(std::string& /*userName*/)
{
    std::lock_guard<std::mutex> hold(stakesLock());
    KSDB db;
    const std::optional<std::string> read = db.readSetting(kStakesKey);
    if (!read)  // the defaults shown, marked as not read; nothing stored, the sound kept
        return KSDB::notReadReplyHead() + defaultStakes() + std::string(kReplyTail);
    std::string stored = *read;
    if (stored.empty()) {
        stored = defaultStakes();
        db.saveSetting(kStakesKey, stored);
    }
    std::string reply = successReply(stored);
    mSoundOn.store(soundOnIn(reply));
    return reply;
}

bool OVApp::setGlobalStakes(std::string& /*userName*/, std::vector<OVStakes>& stakeSets,
                            std::string& panelSettings)
{
    std::string text = stakesText(stakeSets, panelSettings);
    std::lock_guard<std::mutex> hold(stakesLock());
    const bool soundOn = soundOnIn(text);
    if (!KSDB().saveSetting(kStakesKey, std::move(text)))
        return false;
    mSoundOn.store(soundOn);
    return true;
}

std::string OVApp::getDefaultStakes() { return defaultStakes(); }
