#pragma once
// The HTML pages of the control panel: the panel itself, built afresh from
// the current version, trace state, call-counting flag and rate, and the
// closing page of "/shutdown". Their links always name port 9080, the
// first port, whichever port served the page.
#include <string>

std::string ovControlPanelPage();
std::string ovClosingPage();
