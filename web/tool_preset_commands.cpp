// The tool presets: "/getTools" answers the stored preset of every tool
// panel (seeding an empty one from the data directory's seed file), and
// each panel's command runs its row of the panel table (app/tool_panels.h),
// then stores the record as the preset and replies.
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/ksdb.h"
#include "app/tool_panels.h"
#include "foundation/ovr_reply.h"
#include "foundation/text.h"
#include "web/handler.h"
#include "web/parameter_check.h"
#include "web/trading_commands.h"

namespace {

// A refusal answers 400 and stores nothing; otherwise the preset is stored
// whatever the hand-over answered.
bool runToolPanel(OVHandler& handler, const OVToolPanel* panel)
{
    if (panel == nullptr) {
        handler.respondInvalidQuery("", 400);
        return false;
    }
    const OVPanelRequest request{[&handler](std::string_view name) {
                                     std::string value;
                                     handler.getParameter(name, value);
                                     return value;
                                 },
                                 &ovtrading::ladderPrice, &ovtrading::stakeAmount};
    const OVPanelOutcome outcome = panel->run(request);
    if (outcome.refusal != nullptr) {
        handler.respondInvalidQuery(outcome.refusal, 400);
        return false;
    }
    std::string reply = outcome.reply;
    if (!KSDB().saveSetting(panel->key, outcome.preset))
        reply = KSDB::notSavedReply();
    ovRespondXML(handler, reply.empty() ? OVRsuccess : reply);
    return true;
}

// The stored preset; an empty one is seeded once from its file, cut after
// the last ">" and stored even when that leaves nothing (then the file is
// read again next time). Once the settings could not be read (`read`
// false) the files' presets are shown, nothing is stored and the store is
// not tried again for this reply (each try may wait out a lock).
std::string presetOf(KSDB& db, const OVToolPanel& panel, bool& read)
{
    const std::optional<std::string> stored =
        read ? db.readSetting(panel.key) : std::optional<std::string>();
    read = stored.has_value();
    if (stored && !stored->empty())
        return *stored;
    const std::string data = OVApp::appDataPath();
    if (data.empty())
        return {};  // no data directory: never a file of the working directory
    std::string text = TrimXML(OVHandler::loadFile(data + ovToolPanelSeedFile(panel)));
    if (read)
        db.saveSetting(panel.key, text);
    return text;
}

}  // namespace

bool OVHandler::getTools()
{
    std::string presets;
    std::string head(kOVRSuccessHead);
    KSDB db;
    bool read = true;
    for (const OVToolPanel& panel : ovToolPanels())
        presets += presetOf(db, panel, read);
    if (!read)
        head = KSDB::notReadReplyHead();
    std::string reply = head + presets + "</OVR>";
    ovRespondXML(*this, reply);
    return true;
}

// Each panel's command, found by the request's path.
bool OVHandler::setToolPanel() { return runToolPanel(*this, ovToolPanelOf(requestPath)); }

bool OVHandler::setToolStopLoss() { return runToolPanel(*this, ovToolPanelOf("/setToolStopLoss")); }
bool OVHandler::setToolTickOffset()
{
    return runToolPanel(*this, ovToolPanelOf("/setToolTickOffset"));
}
bool OVHandler::setToolBack() { return runToolPanel(*this, ovToolPanelOf("/setToolBack")); }
bool OVHandler::setToolLay() { return runToolPanel(*this, ovToolPanelOf("/setToolLay")); }
bool OVHandler::setToolFillOrKill()
{
    return runToolPanel(*this, ovToolPanelOf("/setToolFillOrKill"));
}
bool OVHandler::setToolDripFeed() { return runToolPanel(*this, ovToolPanelOf("/setToolDripFeed")); }
bool OVHandler::setToolAutoHedge()
{
    return runToolPanel(*this, ovToolPanelOf("/setToolAutoHedge"));
}
bool OVHandler::setToolChaser() { return runToolPanel(*this, ovToolPanelOf("/setToolChaser")); }
bool OVHandler::setToolOCO() { return runToolPanel(*this, ovToolPanelOf("/setToolOCO")); }
bool OVHandler::setToolStopEntry()
{
    return runToolPanel(*this, ovToolPanelOf("/setToolStopEntry"));
}
