#pragma once
// Paths the program entry and the request handler share. Set once by
// OVApp::startup on the main thread before any other thread runs; read
// only afterwards. Never destroyed.
#include <string>

extern std::string& gDataBasePath;  // the data directory, "/"-terminated
extern std::string& gWebBasePath;   // the web root: data directory + "htdocs/"
