// The hand-off of a request to the application's base thread, which runs
// logins, logouts, menus and market information reads one at a time in
// hand-over order, and the table of the commands it runs.
#include <initializer_list>
#include <string>
#include <utility>

#include "app/app.h"
#include "web/handler.h"

namespace {

// In the order the base thread compares them. Each writes its own reply on
// the connection from the base thread.
const std::initializer_list<std::pair<const char*, OVCommand>> kBaseThreadRows = {
    {"/login", &OVHandler::login},
    {"/logoff", &OVHandler::logoff},
    {"/getClosedMarketStats", &OVHandler::getClosedMarketStats},
    {"/getActiveBets", &OVHandler::getActiveBetMarkets},
    {"/nextHorseRace", &OVHandler::getNextHorseRace},
    {"/getMarketRunners", &OVHandler::getMarketRunners},
    {"/getRunnerSilk", &OVHandler::getRunnerSilk},
    {"/getMarketInfo", &OVHandler::getMarketInfo},
    {"/getSubMenu", &OVHandler::getSubMenu},
    {"/getAllSports", &OVHandler::getAllSports},
};

// Of those, the ones refused without a session.
constexpr const char* kNeedSession[] = {
    "/logoff",        "/getClosedMarketStats", "/getActiveBets",
    "/nextHorseRace", "/getMarketRunners",     "/getRunnerSilk",
    "/getMarketInfo", "/getSubMenu",           "/getAllSports",
};

}  // namespace

bool OVHandler::needsSessionOnBaseThread(const std::string& path)
{
    for (const char* each : kNeedSession)
        if (path == each)
            return true;
    return false;
}

bool OVHandler::runInOtherThread()
{
    // One hand-off per connection at a time: the wait below keeps this
    // thread here until the base thread has let go of the record.
    baseThreadHandOff.done.store(false);
    baseThreadHandOff.ran.store(false);
    baseThreadHandOff.command = [this] { processInBaseThread(); };
    if (!gApp.handToBaseThread(&baseThreadHandOff))
        return false;
    while (!baseThreadHandOff.done.load())
        takeABreak(0, OVBaseHandOffPolls::donePollUs.load());
    return true;
}

bool OVHandler::processInBaseThread()
{
    for (const auto& [path, command] : kBaseThreadRows)
        if (requestPath == path)
            return (this->*command)();
    return false;
}
