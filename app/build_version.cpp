/*
 * Defines the shared version text as a reference to a heap string, so no static destructor runs on
 * it at exit.
 */
#include "app/build_version.h"

std::string& gBuildVersion = *new std::string("6.x");
