/*
 * Keeps the previous TZ as an optional, so a variable that was unset is unset again, not emptied.
 */
#include "tests/support/scoped_tz.h"

#include <cstdlib>
#include <ctime>

ScopedTZ::ScopedTZ(const std::string& tz)
{
    if (const char* previous = std::getenv("TZ"))
        mPrevious = previous;
    setenv("TZ", tz.c_str(), 1);
    tzset();
}

ScopedTZ::~ScopedTZ()
{
    if (mPrevious)
        setenv("TZ", mPrevious->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
