// The tool panel table: the panels in the order of the tools reply, each
// with its seed file installed, reading exactly the parameters its preset
// holds, and handing over (or refusing) only for a named market.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_install.h"
#include "app/tool_panels.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/temp_home.h"

namespace {

// Each panel as the front end knows it: key, command, its preset's element,
// and whether its hand-over checks prices and stakes (only with "Submit").
struct Expected {
    const char* key;
    const char* command;
    const char* element;
    bool checked;
};

constexpr Expected kExpected[] = {
    {"toolstoploss", "/setToolStopLoss", "stopLoss", false},
    {"tooltickoffset", "/setToolTickOffset", "tickOffset", false},
    {"toolbackfield", "/setToolBack", "backField", true},
    {"toollayfield", "/setToolLay", "layField", true},
    {"toolfillorkill", "/setToolFillOrKill", "fillOrKill", false},
    {"tooldripfeed", "/setToolDripFeed", "dripFeed", true},
    {"toolautohedge", "/setToolAutoHedge", "autohedge", false},
    {"toolchaser", "/setToolChaser", "chaser", false},
    {"tooloco", "/setToolOCO", "oco", true},
    {"toolstopentry", "/setToolStopEntry", "stopEntry", true},
};

const char* refuseAll(const std::string&) { return "refused"; }

// A request of fixed parameters that notes every name the run reads.
struct Recorded {
    std::map<std::string, std::string> given;
    std::set<std::string> read;

    OVPanelRequest request()
    {
        return {[this](std::string_view name) {
                    read.emplace(name);
                    const auto found = given.find(std::string(name));
                    return found == given.end() ? std::string() : found->second;
                },
                &refuseAll, &refuseAll};
    }
};

// The child element names of a preset, in order.
std::set<std::string> childrenOf(const std::string& preset)
{
    std::set<std::string> names;
    const std::regex open("<([A-Za-z0-9]+)>");
    auto it = std::sregex_iterator(preset.begin(), preset.end(), open);
    for (++it; it != std::sregex_iterator(); ++it)  // the first is the element itself
        names.insert((*it)[1]);
    return names;
}

TEST(ToolPanels, TheTenPanelsInTheToolsReplyOrder)
{
    const auto panels = ovToolPanels();
    ASSERT_EQ(panels.size(), std::size(kExpected));
    for (std::size_t i = 0; i < panels.size(); ++i) {
        SCOPED_TRACE(kExpected[i].key);
        EXPECT_STREQ(panels[i].key, kExpected[i].key);
        EXPECT_STREQ(panels[i].command, kExpected[i].command);
        EXPECT_EQ(ovToolPanelSeedFile(panels[i]), std::string(kExpected[i].key) + ".xml");
        EXPECT_EQ(ovToolPanelOf(kExpected[i].command), &panels[i]);
    }
    EXPECT_EQ(ovToolPanelOf("/setToolstoploss"), nullptr);  // commands compare byte for byte
    EXPECT_EQ(ovToolPanelOf("/getTools"), nullptr);
    EXPECT_EQ(ovToolPanelOf(""), nullptr);
}

TEST(ToolPanels, EverySeedFileIsInstalled)
{
    TempHome home;
    CaptureStdout capture;
    installIfNecessary();
    const std::string printed = capture.finish();
    for (const OVToolPanel& panel : ovToolPanels())
        EXPECT_NE(printed.find("Copying " + home.file(".Orvello/htdocs/")
                               + ovToolPanelSeedFile(panel) + " failed!"),
                  std::string::npos)
            << panel.key;
}

// Without a market nothing is checked or handed over; the preset holds a
// child for exactly each parameter the panel reads, as the front end
// names them.
TEST(ToolPanels, EachReadsTheParametersItsPresetHolds)
{
    for (std::size_t i = 0; i < ovToolPanels().size(); ++i) {
        const OVToolPanel& panel = ovToolPanels()[i];
        SCOPED_TRACE(panel.key);
        Recorded recorded;
        const OVPanelOutcome outcome = panel.run(recorded.request());
        EXPECT_EQ(outcome.refusal, nullptr);
        EXPECT_EQ(outcome.reply, "");
        EXPECT_TRUE(outcome.preset.starts_with("<" + std::string(kExpected[i].element) + ">"))
            << outcome.preset;
        for (const char* request : {"Exchange", "Market"})
            EXPECT_EQ(recorded.read.erase(request), 1u) << request;
        recorded.read.erase("Submit");
        EXPECT_EQ(recorded.read, childrenOf(outcome.preset));
    }
}

// For a named market the checked panels check only when "Submit" is
// exactly "true", and a refusal leaves no preset; the others hand over
// (here to a market that is not followed: nothing changes).
TEST(ToolPanels, AMarketIsHandedOverOrRefusedAsSubmitSays)
{
    for (const char* submit : {"", "TRUE", "true"}) {
        for (std::size_t i = 0; i < ovToolPanels().size(); ++i) {
            const OVToolPanel& panel = ovToolPanels()[i];
            SCOPED_TRACE(std::string(panel.key) + " Submit=" + submit);
            Recorded recorded;
            recorded.given = {{"Exchange", "1"}, {"Market", "987654"}, {"Submit", submit}};
            const OVPanelOutcome outcome = panel.run(recorded.request());
            if (kExpected[i].checked && std::string_view(submit) == "true") {
                EXPECT_STREQ(outcome.refusal, "refused");
                EXPECT_EQ(outcome.preset, "");
            } else {
                EXPECT_EQ(outcome.refusal, nullptr);
                EXPECT_EQ(outcome.reply, "");
                EXPECT_TRUE(outcome.preset.starts_with("<" + std::string(kExpected[i].element)));
            }
        }
    }
}

}  // namespace
