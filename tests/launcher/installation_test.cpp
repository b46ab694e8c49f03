// The installation from a bundle into the data directory, in a temporary
// HOME and a temporary bundle.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "launcher/installation.h"
#include "launcher/launcher_environment.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/temp_home.h"

using namespace launchertest;

namespace {

// Each test installs from a fresh bundle into the home's .Orvello, both under one temporary home,
// by calling the installer in the test's own process. Its two streams are captured so that whole
// messages can be compared. The umask is fixed first, because the expected file modes would
// otherwise depend on the shell that runs the tests.
class LauncherInstallation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::umask(022);
        makeBundle(bundle);
    }

    bool install(const LauncherEnvironment& environment)
    {
        // The streams are emptied first because some tests install more than once; the checks then
        // see the last run only.
        out.str("");
        err.str("");
        return installOrvelloFrom(bundle.string(), environment, out, err);
    }
    bool install() { return install(LauncherEnvironment(home.path(), std::string(""))); }

    // `version` is the one found before the copy, not the bundle's: a first install prints
    // "installedVersion=0".
    std::string lines(const std::string& version) const
    {
        return "installedVersion=" + version + "\nInstalling new version\nCopying from "
               + bundle.string() + "\nFile copy complete.\n";
    }

    // Must stay above `bundle` and `data`: members are initialized in the order of declaration,
    // and both call home.file().
    TempHome home;
    const fs::path bundle = home.file("bundle dir");
    const fs::path data = home.file(".Orvello");
    std::ostringstream out;
    std::ostringstream err;
};

}  // namespace

TEST_F(LauncherInstallation, FirstInstallCreatesThePrivateDataDirectory)
{
    ASSERT_TRUE(install()) << err.str();
    EXPECT_EQ(out.str(), lines("0"));
    EXPECT_EQ(err.str(), "");
    // With umask 022 a plainly created directory would get 0755, so 0700 shows that the installer
    // narrows the mode itself.
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(modeOf(data / "ovsrv"), 0755u);
    EXPECT_EQ(readFile(data / "ovsrv"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(readFile(data / "htdocs/currentversion.txt"), "6.0\n");
    EXPECT_EQ(readFile(data / "htdocs/js/app.js"), "// app\n");
}

// The installed text "  6.0 beta" reads as 6.0, the same as the bundle's version, and the copy
// must still take place. Files of the user beside the server and the front end have to survive it.
TEST_F(LauncherInstallation, ReplacesServerAndFrontEndOnlyEvenAtTheSameVersion)
{
    writeFile(data / "favourites.xml", "<favourites/>");
    writeFile(data / "logs/audit.log", "line\n");
    writeFile(data / "htdocs/currentversion.txt", "  6.0 beta\n");
    writeFile(data / "htdocs/hand-added.html", "mine");
    // The old file's mode is 0600 so that the 0755 expected later can come only from the new
    // program.
    writeFile(data / "ovsrv", "old server", fs::perms(0600));
    fs::permissions(data, fs::perms(0750));

    ASSERT_TRUE(install()) << err.str();
    EXPECT_EQ(out.str(), lines("6.0"));
    // A file the bundle does not have is gone: htdocs is replaced as a whole, not merged.
    EXPECT_FALSE(fs::exists(data / "htdocs/hand-added.html"));
    EXPECT_EQ(readFile(data / "htdocs/currentversion.txt"), "6.0\n");
    EXPECT_EQ(readFile(data / "ovsrv"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(modeOf(data / "ovsrv"), 0755u);
    EXPECT_EQ(readFile(data / "favourites.xml"), "<favourites/>");
    EXPECT_EQ(readFile(data / "logs/audit.log"), "line\n");
    EXPECT_EQ(modeOf(data), 0750u);  // an existing directory keeps its mode
}

// Deleting or copying through a link would reach files outside the data directory, so the links'
// targets are checked for both: nothing missing and nothing added.
TEST_F(LauncherInstallation, LinksAreRemovedNeverWhatTheyPointTo)
{
    const fs::path outside = home.file("outside");
    writeFile(outside / "keep.txt", "keep");
    writeFile(outside / "nested/deep.txt", "deep");
    writeFile(home.file("outside-server"), "another program", fs::perms(0755));
    fs::create_directories(data);
    fs::create_directory_symlink(outside, data / "htdocs");
    fs::create_symlink(home.file("outside-server"), data / "ovsrv");

    ASSERT_TRUE(install()) << err.str();
    EXPECT_FALSE(fs::is_symlink(data / "htdocs"));
    EXPECT_FALSE(fs::is_symlink(data / "ovsrv"));
    EXPECT_EQ(readFile(outside / "keep.txt"), "keep");
    EXPECT_EQ(readFile(outside / "nested/deep.txt"), "deep");
    EXPECT_EQ(readFile(home.file("outside-server")), "another program");
    // Had the copy gone through the old htdocs link, the new front end would have landed here.
    EXPECT_FALSE(fs::exists(outside / "currentversion.txt"));

    // A link inside the installed tree is removed as a link too, and a
    // dangling link in the way is replaced, not written through.
    fs::create_directory_symlink(outside, data / "htdocs/inner");
    // The link put here next points to nothing. A check that follows links reports such a path as
    // missing, yet opening it for writing would create the target, which is why not-there must not
    // exist afterwards.
    fs::remove(data / "ovsrv");
    fs::create_symlink(home.file("not-there"), data / "ovsrv");
    ASSERT_TRUE(install()) << err.str();
    EXPECT_EQ(readFile(outside / "nested/deep.txt"), "deep");
    EXPECT_FALSE(fs::exists(home.file("not-there")));
    EXPECT_EQ(readFile(data / "ovsrv"), "#!/bin/sh\nexit 0\n");
}

// Each row breaks one precondition and names the exact text expected. `prepare` spoils the fresh
// bundle or home, and `environment` is called only after it, just before the install.
TEST_F(LauncherInstallation, FailingStepsSayWhichAndWhereAndFail)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<LauncherEnvironment()> environment;
        std::string error;
    };
    const auto inHome = [this] { return LauncherEnvironment(home.path(), std::string("")); };
    const Case cases[] = {
        {"home missing", [] {},
         [this] { return LauncherEnvironment(home.file("gone"), std::string("")); },
         "launcher: install: cannot create the data directory " + home.file("gone") + "/.Orvello"
             + ": No such file or directory\n"},
        {"HOME not set", [] {}, [] { return LauncherEnvironment(std::nullopt, std::string("")); },
         "launcher: install: HOME is not set: there is no data directory to install into\n"},
        {"a file in the way", [this] { writeFile(data, "a file"); }, inHome,
         "launcher: install: cannot create the data directory " + data.string()
             + ": something that is no directory is in the way\n"},
        {"bundle without ovsrv", [this] { fs::remove(bundle / "Products/usr/local/bin/ovsrv"); },
         inHome,
         "launcher: install: the bundle lacks the server program " + bundle.string()
             + "/Products/usr/local/bin/ovsrv\n"},
        {"bundle without htdocs",
         [this] { fs::remove_all(bundle / "Products/usr/local/bin/htdocs"); }, inHome,
         "launcher: install: the bundle lacks the front end " + bundle.string()
             + "/Products/usr/local/bin/htdocs\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all takes a file, a directory tree or a missing path alike, so each case starts
        // clean whatever the last one left.
        fs::remove_all(data);
        fs::remove_all(bundle);
        makeBundle(bundle);
        c.prepare();
        // Noted before the install, since it decides which check follows: the file in the way must
        // be unchanged, or no server may have been copied.
        const bool wasFile = fs::is_regular_file(data);
        EXPECT_FALSE(install(c.environment()));
        EXPECT_EQ(err.str(), c.error);
        // Not even the "installedVersion=" line is printed, so these failures come before the
        // installer reports any progress.
        EXPECT_EQ(out.str(), "");
        // The installer creates .Orvello but not a missing home above it.
        EXPECT_FALSE(fs::exists(home.file("gone")));
        if (wasFile)
            EXPECT_EQ(readFile(data), "a file");
        else
            EXPECT_FALSE(fs::exists(data / "ovsrv"));
    }
}

// The installed copy must be removed only after the bundle is known to be complete; otherwise a
// bundle without ovsrv would cost the user a working server.
TEST_F(LauncherInstallation, BrokenBundleLeavesTheInstalledServerInPlace)
{
    ASSERT_TRUE(install()) << err.str();
    fs::remove(bundle / "Products/usr/local/bin/ovsrv");
    EXPECT_FALSE(install());
    EXPECT_EQ(readFile(data / "ovsrv"), "#!/bin/sh\nexit 0\n");
    EXPECT_TRUE(fs::exists(data / "htdocs/currentversion.txt"));
}

// Unlike a missing part of the bundle, this fault shows up only during the copy of htdocs, whose
// directory itself exists.
TEST_F(LauncherInstallation, CopyThatFailsIsToldAndFails)
{
    // A front-end file the copy cannot read: a link to nothing.
    fs::create_symlink(home.file("nothing"), bundle / "Products/usr/local/bin/htdocs/js/broken.js");
    EXPECT_FALSE(install());
    // Only the text up to the colon is compared, as the reason after it depends on the system.
    EXPECT_EQ(err.str().rfind("launcher: install: cannot copy " + bundle.string()
                                  + "/Products/usr/local/bin/htdocs to " + data.string()
                                  + "/htdocs: ",
                              0),
              0u)
        << err.str();
    const std::string error = err.str();
    // One line end means the whole failure is told on a single line.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1);
    EXPECT_EQ(out.str().find("File copy complete."), std::string::npos);
}
