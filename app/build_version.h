#pragma once
// The version text shown to the browser and the launcher ("/getStatus",
// the page placeholder and the control panel). Compiled in as "6.x"; the
// first read of the data directory replaces it with the installed
// front end's version (app/app_paths.cpp) before any other thread runs.
// Never destroyed: detached threads read it until the process ends.
#include <string>

extern std::string& gBuildVersion;
