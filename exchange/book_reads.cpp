/*
 * Keeps only the latest success and failure times, which failing() compares.
 */
#include "exchange/book_reads.h"

ngBookReads& ngBookReads::shared()
{
    static ngBookReads* const reads = new ngBookReads;
    return *reads;
}

void ngBookReads::note(bool succeeded, int64_t nowMs)
{
    (succeeded ? mLastSuccessMs : mLastFailureMs).store(nowMs);
}

bool ngBookReads::failing(int64_t nowMs) const
{
    const int64_t failure = mLastFailureMs.load();
    const int64_t success = mLastSuccessMs.load();
    // Zero means no failure noted. With success at 10000 and failure at 12000, 13000 is not
    // failing but 13001 is.
    return failure != 0 && failure >= success && nowMs - failure <= kRecentMs
           && nowMs - success > kStaleMs;
}
