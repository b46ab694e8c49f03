#pragma once
// The HTML pages of the control panel: the panel itself, built afresh from
// the current version, trace state, call-counting flag and rate, and the
// closing page of "/shutdown". Their links name the first base port
// (gBasePort, 9080 unless moved), whichever port served the page.
#include <string>

std::string ovControlPanelPage();
std::string ovClosingPage();
