#include "foundation/home.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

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
    const std::string expected = entry->pw_dir;

    setenv("HOME", "", 1);
    EXPECT_EQ(pelkHomeDirectory(), expected);
    unsetenv("HOME");
    EXPECT_EQ(pelkHomeDirectory(), expected);
}
