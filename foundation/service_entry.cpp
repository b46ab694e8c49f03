/*
 * Stops a debug build at a call to an uninstalled entry; with NDEBUG defined the call does
 * nothing.
 */
#include "foundation/service_entry.h"

#include <cstdio>
#include <cstdlib>

void ovServiceMissing([[maybe_unused]] const char* entry)
{
#ifndef NDEBUG
    std::fprintf(stderr, "%s was never installed: install it, or null for its absence\n", entry);
    std::abort();
#endif
}
