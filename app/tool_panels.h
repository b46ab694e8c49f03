#pragma once
// The tool panels: one row per panel of the front end, each naming its
// preset key, its command and the run that turns a request into the
// panel's settings record and hands it to the trading engine. Every list
// of panels (the "/getTools" reply, the command rows, the installed seed
// files) is read from this one table, so a panel is added in one place.
//
// The table is immutable and needs no lock; a run is called on the
// request's own thread and takes the engine's locks through gApp.
#include <functional>
#include <span>
#include <string>
#include <string_view>

// What a run reads from its request. The value checks are the trading
// commands' own (the layer above supplies them): each answers nullptr
// when the value passes, else the refusal's text.
struct OVPanelRequest {
    std::function<std::string(std::string_view name)> parameter;  // "" when absent
    const char* (*ladderPrice)(const std::string& value);
    const char* (*stakeAmount)(const std::string& value);
};

// What a run did. A refusal changed nothing: no tool armed, nothing to
// store. Otherwise `preset` is the record's XML to store under the key,
// and `reply` the engine's answer ("" for the success text).
struct OVPanelOutcome {
    const char* refusal = nullptr;
    std::string reply;
    std::string preset;
};

struct OVToolPanel {
    const char* key;      // preset key; its seed file is key + ".xml"
    const char* command;  // request path, "/setTool..."
    // Fills a fresh record from every field's parameter (absent reads as
    // empty, so no default survives); when "Exchange" and "Market" are
    // given (and "Submit" is exactly "true" where the panel asks for it),
    // checks the prices and stakes it would send, then hands it over.
    OVPanelOutcome (*run)(const OVPanelRequest& request);
};

// Every panel, in the order of the "/getTools" reply.
std::span<const OVToolPanel> ovToolPanels();
// The panel whose command is `command`; nullptr when none.
const OVToolPanel* ovToolPanelOf(std::string_view command);
// The seed file name of a panel's preset: its key + ".xml".
std::string ovToolPanelSeedFile(const OVToolPanel& panel);
