// The login-status element of the view replies: reads the client's flag,
// never calls the exchange.
#include <memory>
#include <string>

#include "app/app.h"
#include "exchange/betfair_ng.h"

std::string OVApp::getLoginStatusXml()
{
    return pelkBetfairNg::instance()->isLoggedIn() ? "<isLoggedIn>1</isLoggedIn>"
                                                   : "<isLoggedIn>0</isLoggedIn>";
}
