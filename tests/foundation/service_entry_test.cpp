// A services slot: a call to an entry nobody installed names it and aborts
// debug builds (release builds give the absent answer); a null installation
// gives the absent answer quietly, and so does the absence installed where
// nothing is, before or after a real installation.
#include "foundation/service_entry.h"

#include <gtest/gtest.h>

namespace {

int absentAnswer(int value) { return -value; }
int installedAnswer(int value) { return value; }

using Slot = ovServiceSlot<"test::entry", absentAnswer>;

TEST(ServiceEntry, NeverInstalledEntryNamesItselfAndAbortsInDebugBuilds)
{
    Slot slot;
#ifndef NDEBUG
    EXPECT_DEATH(slot.load()(3), "test::entry was never installed");
#else
    EXPECT_EQ(slot.load()(3), -3);
#endif
}

TEST(ServiceEntry, InstalledOrExplicitlyAbsentEntriesAnswerQuietly)
{
    Slot slot;
    slot.install(&installedAnswer);
    EXPECT_EQ(slot.load()(3), 3);
    slot.install(nullptr);
    EXPECT_EQ(slot.load()(3), -3);
}

TEST(ServiceEntry, AbsenceWhereMissingNeverReplacesAnInstalledEntry)
{
    Slot installedFirst;
    installedFirst.install(&installedAnswer);
    installedFirst.installAbsenceIfMissing();
    EXPECT_EQ(installedFirst.load()(3), 3);

    Slot absentFirst;
    absentFirst.installAbsenceIfMissing();
    EXPECT_EQ(absentFirst.load()(3), -3);
    absentFirst.install(&installedAnswer);
    EXPECT_EQ(absentFirst.load()(3), 3);
}

}  // namespace
