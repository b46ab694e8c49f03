/*
 * Checks where the home directory comes from and that the data directory and trace file are built
 * on it. A TempHome supplies the HOME that the tests start from; two of them then empty or unset
 * it to reach the password entry.
 */
#include "foundation/home.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "foundation/trace.h"
#include "tests/support/temp_home.h"

TEST(HomeDirectory, ComesFromHome)
{
    TempHome home;
    EXPECT_EQ(pelkHomeDirectory(), home.path());
}

TEST(HomeDirectory, FallsBackToThePasswordEntryWhenHomeIsUnsetOrEmpty)
{
    TempHome home;
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // Copied, as getpwuid() returns static storage that a later call, such as one inside
    // pelkHomeDirectory, may overwrite.
    const std::string expected = entry->pw_dir;

    setenv("HOME", "", 1);
    EXPECT_EQ(pelkHomeDirectory(), expected);
    unsetenv("HOME");
    EXPECT_EQ(pelkHomeDirectory(), expected);
}

TEST(HomeDirectory, DataDirectoryIsTheHomesOrvelloFolderAndHoldsTheTrace)
{
    TempHome home;
    EXPECT_EQ(pelkDataDirectory(), home.path() + "/.Orvello/");
    // The trace is built from the same function: its file did not move.
    EXPECT_EQ(gTrace.myDocumentsDataPath(), pelkDataDirectory());
    EXPECT_EQ(gTrace.getTraceFile(), pelkDataDirectory() + "OVEAudit.txt");

    setenv("HOME", "", 1);  // the password entry's home, never a bare "/.Orvello/"
    EXPECT_EQ(pelkDataDirectory(), pelkHomeDirectory() + "/.Orvello/");
    EXPECT_NE(pelkDataDirectory(), "/.Orvello/");
}
