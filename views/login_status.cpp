// The login-status element of the view replies: reads the client's flag,
// never calls the exchange.
#include <memory>
#include <string>

#include "exchange/betfair_ng.h"
#include "views/market_views.h"

std::string ovviews::loginStatusXml()
{
    return pelkBetfairNg::instance()->isLoggedIn() ? "<isLoggedIn>1</isLoggedIn>"
                                                   : "<isLoggedIn>0</isLoggedIn>";
}
