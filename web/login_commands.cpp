// "/login" and "/logoff", run on the base thread (base_thread_commands.cpp).
// Nothing here traces or logs a parameter: the password and the two-step
// code go only to OVApp::login.
#include <string>

#include "app/app.h"
#include "foundation/conversions.h"
#include "web/handler.h"
#include "web/login_commands.h"

std::atomic<int> gMaxRate{15};

namespace {

constexpr char kDefaultRate[] = "7";
constexpr char kDefaultJurisdiction[] = "uk";

// Every "/login", also a refused one, restores the stored rate unbounded.
void restoreMaxRate()
{
    std::string text = OVApp::loadFileData("MaxPollRate");
    if (text.empty())
        text = std::string(kDefaultRate);  // move-assign: GCC 12 -O3 warns falsely (-Wrestrict) on
                                           // a literal assign
    gMaxRate.store(AsInt(text.c_str()));
}

}  // namespace

bool OVHandler::login()
{
    restoreMaxRate();
    std::string userName;
    if (!getParameter("Username", userName)) {
        respondInvalidQuery("Username not specified.", 400);
        OVApp::log("Warning: Login-1: Login attempt without username rejected! IP address of "
                   "client is "
                       + getClientIPAddress(),
                   false);
        return false;
    }
    std::string jurisdiction;
    if (!getParameter("CountryCode", jurisdiction))
        jurisdiction = kDefaultJurisdiction;
    std::string password;
    if (!getParameter("Password", password)) {
        respondInvalidQuery("Password not provided.", 400);
        return false;
    }
    std::string code;
    if (!getParameter("SecureCode", code)) {
        respondInvalidQuery("Security Code not provided.", 400);
        return false;
    }
    const std::string reply = gApp.login(userName, password, code, jurisdiction);
    respondHTTP(200, "Success", "text/xml", reply);
    OVApp::log("Info: Login: Login attempt from IP address " + getClientIPAddress(), false);
    return true;
}

bool OVHandler::logoff()
{
    respondHTTP(200, "Success", "text/xml", gApp.logout());
    return true;
}
