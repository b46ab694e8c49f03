// A services slot's stub: a call to an entry nobody installed names it and
// aborts debug builds, gives the absent answer in release builds; a null
// installation gives the absent answer silently.
#include "foundation/service_entry.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

int absentAnswer(int value) { return -value; }
int installedAnswer(int value) { return value; }

using Entry = int (*)(int);

TEST(ServiceEntry, NeverInstalledEntryNamesItselfAndAbortsInDebugBuilds)
{
    std::atomic<Entry> slot{ovMissingEntry<"test::entry", absentAnswer>};
#ifndef NDEBUG
    EXPECT_DEATH(slot.load()(3), "test::entry was never installed");
#else
    EXPECT_EQ(slot.load()(3), -3);
#endif
}

TEST(ServiceEntry, InstalledOrExplicitlyAbsentEntriesAnswerQuietly)
{
    std::atomic<Entry> slot{ovMissingEntry<"test::entry", absentAnswer>};
    ovInstallServiceEntry(slot, &installedAnswer, &absentAnswer);
    EXPECT_EQ(slot.load()(3), 3);
    ovInstallServiceEntry(slot, Entry{nullptr}, &absentAnswer);
    EXPECT_EQ(slot.load()(3), -3);
}

}  // namespace
