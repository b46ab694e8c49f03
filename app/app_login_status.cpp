// The login-status element of the view replies (views/login_status.cpp).
#include <string>

#include "app/app.h"
#include "views/market_views.h"

std::string OVApp::getLoginStatusXml() { return ovviews::loginStatusXml(); }
