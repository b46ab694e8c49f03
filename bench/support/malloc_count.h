#pragma once
// Allocation counting for one benchmark executable: every malloc (operator
// new included) goes through here on glibc, and is counted while
// countAllocations is set. It defines malloc itself: include it in one file
// of a benchmark only. The counter is plain: count on one thread at a time.
#include <cstdlib>  // the system declaration of malloc comes first

extern "C" void* __libc_malloc(size_t size);
namespace {
bool countAllocations = false;
long allocations = 0;
}  // namespace
extern "C" void* malloc(size_t size)
{
    if (countAllocations)
        ++allocations;
    return __libc_malloc(size);
}
