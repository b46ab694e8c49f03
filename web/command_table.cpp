/*
 * Maps request paths to the handler members that serve them. The map is built once from the fixed
 * rows and the tool panels' own list, and is only read after that. The path test combines this map
 * with a short list of commands the dispatch serves itself, so a path in neither counts as no
 * command.
 */
#include "web/command_table.h"

#include <initializer_list>
#include <utility>

#include "app/tool_panels.h"
#include "web/handler.h"

namespace {

// Each command family adds its rows here, in the order of the interface's
// table; the tool panels' rows come from their own table. The base-thread
// commands and the stop commands are not rows: the dispatch serves them
// itself.
const std::initializer_list<std::pair<const char*, OVCommand>> kRows = {
    {"/betRunner", &OVHandler::betRunner},
    {"/hedgeBetRunner", &OVHandler::hedgeBetRunner},
    {"/cancelBet", &OVHandler::cancelBet},
    {"/cancelAllBets", &OVHandler::cancelAllBets},
    {"/nudgeBackLayBet", &OVHandler::nudgeBackLayBet},
    {"/repriceBet", &OVHandler::repriceBet},
    {"/cancelPriceBets", &OVHandler::cancelPriceBets},
    {"/movePriceBets", &OVHandler::movePriceBets},
    {"/lockBet", &OVHandler::lockBet},
    {"/placeStopLoss", &OVHandler::placeStopLoss},
    {"/hedgeScrollRunner", &OVHandler::hedgeScrollRunner},
    {"/saveHedgeMarketOffset", &OVHandler::saveHedgeMarketOffset},
    {"/hedgeMarket", &OVHandler::hedgeMarket},
    {"/addFavourite", &OVHandler::addFavourite},
    {"/binFavourite", &OVHandler::binFavourite},
    {"/getFavourites", &OVHandler::getFavourites},
    {"/loadLanguage", &OVHandler::loadLanguage},
    {"/getVersion", &OVHandler::getVersion},
    {"/setMaxRate", &OVHandler::setMaxRate},
    {"/getStatus", &OVHandler::getStatus},
    {"/appStatus", &OVHandler::appStatus},
    {"/setOperatingMode", &OVHandler::setOperatingMode},
    {"/setTrainingWallet", &OVHandler::setTrainingWallet},
    {"/isUsingTwoStep", &OVHandler::isUsingTwoStep},
    {"/setUsingTwoStep", &OVHandler::setUsingTwoStep},
    {"/pauseAPI", &OVHandler::pauseAPI},
    {"/resumeAPI", &OVHandler::resumeAPI},
    {"/traceon", &OVHandler::traceOn},
    {"/traceoff", &OVHandler::traceStuff},
    {"/traceAPICalls", &OVHandler::traceStuff},
    {"/traceAPICallsOff", &OVHandler::traceStuff},
    {"/admin", &OVHandler::admin},
    {"/shutdown", &OVHandler::shutdown},
    {"/isClosed", &OVHandler::isClosed},
    {"/getEventMarketInfo", &OVHandler::getEventMarketInfo},
    {"/getEventMarketData", &OVHandler::getEventMarketData},
    {"/getMarketPrices", &OVHandler::getMarketPrices},
    {"/getLadderPrices", &OVHandler::getLadderPrices},
    {"/dropLadder", &OVHandler::dropLadder},
    {"/addLadder", &OVHandler::addLadder},
    {"/setActiveWindow", &OVHandler::setActiveWindow},
    {"/getActiveWindow", &OVHandler::getActiveWindow},
    {"/setInitialMarket", &OVHandler::setInitialMarket},
    {"/getInitialMarket", &OVHandler::getInitialMarket},
    {"/getBets", &OVHandler::getBets},
    {"/search", &OVHandler::search},
    {"/getGlobalStakes", &OVHandler::getGlobalStakes},
    {"/setGlobalStakes", &OVHandler::setGlobalStakes},
    {"/getFilters", &OVHandler::getFilters},
    {"/setFilters", &OVHandler::setFilters},
    {"/getAccountStatus", &OVHandler::getAccountStatus},
    {"/getTools", &OVHandler::getTools},
};

}  // namespace

// The first call builds the table, and the language makes other threads calling at that moment
// wait until it is complete. Nothing changes it afterwards, which is what lets lookups go without
// a lock.
const OVCommandTable& ovCommandTable()
{
    // The map lives on the heap behind a static reference, so no destructor runs at exit and a
    // connection thread still looking up a path then does not meet a destroyed map.
    static const OVCommandTable& table = *[] {
        auto* built = new OVCommandTable;
        // emplace keeps the entry already there, so of two rows with the same path the earlier one
        // wins.
        for (const auto& [path, command] : kRows)
            built->emplace(path, command);
        // Panels come second, so a panel whose command equals a fixed row's path does not replace
        // that row. All panels lead to the same member.
        for (const OVToolPanel& panel : ovToolPanels())
            built->emplace(panel.command, &OVHandler::setToolPanel);
        return built;
    }();
    return table;
}

// Compares the whole path exactly: "/login" is a command, "/Login" and "/login/" are not. A
// command added to the base thread's rows must be added to this list too, or it is reported as no
// command.
bool ovIsCommandPath(std::string_view path)
{
    // Served by the dispatch itself, not through the table.
    static constexpr std::string_view kDispatched[] = {
        "/die",           "/shutdownIfRequired",   "/login",
        "/logoff",        "/getClosedMarketStats", "/getActiveBets",
        "/nextHorseRace", "/getMarketRunners",     "/getRunnerSilk",
        "/getMarketInfo", "/getSubMenu",           "/getAllSports",
    };
    for (std::string_view dispatched : kDispatched)
        if (path == dispatched)
            return true;
    const OVCommandTable& table = ovCommandTable();
    // The lookup takes the view as it is because both the hash and the comparison are transparent;
    // with either one ordinary, a std::string would have to be built first.
    return table.find(path) != table.end();
}
