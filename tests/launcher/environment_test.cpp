// The launcher's picture of the machine: browsers on PATH, the data
// directory from HOME and the installed front-end version.
#include <gtest/gtest.h>

#include <cstdlib>

#include "launcher/launcher_environment.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/temp_home.h"

using namespace launchertest;

// Home and PATH are passed to the constructor as values, so the search can be tested without
// changing the process's environment.
TEST(LauncherEnvironment, BrowsersAreExecutableProgramsOnPath)
{
    TempHome home;
    const fs::path first = home.file("bin one");
    const fs::path second = home.file("bin2");
    writeFile(first / "firefox-esr", "#!/bin/sh\n", fs::perms(0755));
    writeFile(second / "chromium", "#!/bin/sh\n", fs::perms(0755));
    writeFile(first / "brave-browser", "#!/bin/sh\n", fs::perms(0644));  // not executable
    fs::create_directories(second / "google-chrome");  // a directory is no program

    // The directory in the middle does not exist and must not end the search: chromium is found
    // only in the entry after it.
    const LauncherEnvironment environment(home.path(),
                                          first.string() + ":/nonexistent:" + second.string());
    EXPECT_TRUE(environment.hasFirefox());
    // No plain "firefox" exists here, so the second accepted name is found, and the full path is
    // returned.
    EXPECT_EQ(environment.firefoxProgram(), (first / "firefox-esr").string());
    EXPECT_TRUE(environment.hasChrome());
    // The google-chrome directory beside it is passed over, though a directory usually has execute
    // bits too.
    EXPECT_EQ(environment.chromeProgram(), (second / "chromium").string());
    EXPECT_FALSE(environment.hasBrave());
    EXPECT_FALSE(environment.hasSafari());

    const LauncherEnvironment none(home.path(), std::string(""));
    EXPECT_FALSE(none.hasFirefox() || none.hasChrome() || none.hasBrave() || none.hasSafari());
}

// HOME and PATH must be set before the first call of instance() in this process, since the object
// keeps what it was built from. An earlier call elsewhere in the same program would make this test
// fail.
TEST(LauncherEnvironment, InstanceIsBuiltOnceFromHomeAndPath)
{
    TempHome home;
    const std::string blank = home.file("a home");
    fs::create_directories(blank);
    setenv("HOME", blank.c_str(), 1);
    setenv("PATH", home.file("bin").c_str(), 1);
    LauncherEnvironment& environment = LauncherEnvironment::instance();
    EXPECT_EQ(environment.dataDir(), blank + "/.Orvello");
    EXPECT_FALSE(environment.hasFirefox());

    // A browser installed or a HOME changed later is not noticed this run.
    writeFile(home.file("bin/firefox"), "#!/bin/sh\n", fs::perms(0755));
    setenv("HOME", "/elsewhere", 1);
    EXPECT_EQ(&LauncherEnvironment::instance(), &environment);
    EXPECT_FALSE(LauncherEnvironment::instance().hasFirefox());
    EXPECT_EQ(LauncherEnvironment::instance().dataDir(), blank + "/.Orvello");
    setenv("HOME", home.path().c_str(), 1);
}

// An unset and an empty HOME count the same. The data directory must then be empty, not
// "/.Orvello", which would point at the root of the file system.
TEST(LauncherEnvironment, NoHomeMeansNoDataDirectory)
{
    for (const std::optional<std::string>& home :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        const LauncherEnvironment environment(home, std::string("/bin"));
        EXPECT_FALSE(environment.homeSet());
        EXPECT_EQ(environment.dataDir(), "");
        EXPECT_FALSE(environment.dataDirExists());
        EXPECT_EQ(environment.installedVersion(), "0");
    }
}

// Leading whitespace is skipped and the word ends at the next blank, so "  7.1.0 beta" gives
// "7.1.0". Where there is no word or no file the version is "0".
TEST(LauncherEnvironment, InstalledVersionIsTheFirstWord)
{
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nullopt: no currentversion.txt
        const char* version;
    };
    const Case cases[] = {
        {"word with blanks around", "  7.1.0 beta\n", "7.1.0"},
        {"tabs and line ends first", "\t\r\n\v\f6.0", "6.0"},
        {"empty", "", "0"},
        {"blanks only", "  \n \t\r\n", "0"},
        {"no file", std::nullopt, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        // Built before the file is written, so the version must be read when asked for, not at
        // construction.
        const LauncherEnvironment environment(home.path(), std::string(""));
        fs::create_directories(home.file(".Orvello/htdocs"));
        if (c.file)
            writeFile(home.file(".Orvello/htdocs/currentversion.txt"), *c.file);
        EXPECT_EQ(environment.installedVersion(), c.version);
    }
}

// One environment object is used throughout, so each answer must follow the present state of the
// disk.
TEST(LauncherEnvironment, DataDirectoryMustBeADirectoryOrALinkToOne)
{
    TempHome home;
    const LauncherEnvironment environment(home.path(), std::string(""));
    EXPECT_FALSE(environment.dataDirExists());  // missing
    writeFile(home.file("elsewhere/htdocs/currentversion.txt"), "5.2\n");
    writeFile(home.file(".Orvello"), "a file\n");
    EXPECT_FALSE(environment.dataDirExists());
    EXPECT_EQ(environment.installedVersion(), "0");

    fs::remove(home.file(".Orvello"));
    fs::create_directory_symlink(home.file("elsewhere"), home.file(".Orvello"));
    EXPECT_TRUE(environment.dataDirExists());
    EXPECT_EQ(environment.installedVersion(), "5.2");

    // The path is a link to a directory by now, so fileExists() tells that something is there, not
    // that it is a regular file.
    EXPECT_TRUE(LauncherEnvironment::fileExists(home.file(".Orvello")));
    EXPECT_FALSE(LauncherEnvironment::fileExists(home.file("missing")));
}
