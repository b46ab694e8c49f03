/*
 * Drives the audit log inside a temporary home and compares the file's text and mode after each
 * step. Together the tests fix the life of the file: nothing is written while the verbose flag is
 * off, the first open empties and narrows it, a reopen after a closing line appends, and a folder
 * that is missing costs only the lines logged meanwhile. The verbose flag and the umask belong to
 * the whole process, so the fixture puts them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app.h"
#include "app/app_log.h"
#include "tests/support/temp_home.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// `file` is built from `home` and has to stay declared after it. The mask of 022 would leave a new
// file at 0644, so a mode of 0600 can only come from the log itself.
struct AuditLog : ::testing::Test {
    TempHome home;
    std::string file = home.file(".Orvello/OrvelloAudit.txt");
    mode_t previousMask = umask(022);
    ~AuditLog() override
    {
        umask(previousMask);
        gVerboseInd = false;
    }
};

TEST_F(AuditLog, VerboseOffCreatesNoFile)
{
    std::filesystem::create_directories(home.file(".Orvello"));
    gVerboseInd = false;
    // Every tenth call also asks for a close, which must do nothing when no file is open.
    for (int i = 0; i < 100; ++i)
        OVApp::log("Info: line " + std::to_string(i), i % 10 == 9);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(AuditLog, FirstOpenEmptiesAPrivateFileAndLinesComeInOrder)
{
    std::filesystem::create_directories(home.file(".Orvello"));
    std::ofstream(file) << "a line of an earlier run\n";
    // A creation mode has no effect on a file that exists, so the log has to narrow this one
    // explicitly.
    chmod(file.c_str(), 0644);
    gVerboseInd = true;

    OVApp::log("Info: Initialising cryptographic systems.");
    OVApp::log("Info: Preparing to listen for browser connections.");
    EXPECT_EQ(readFile(file), "Info: Initialising cryptographic systems.\n"
                              "Info: Preparing to listen for browser connections.\n");
    struct stat info = {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A thread logging after the closing line keeps the run's log.
    OVApp::log("Warning: Application terminating!");
    // This call closes the file, so the next line needs a reopen, and emptying the file again
    // there would lose the four lines before it.
    OVApp::log("Orvello ... bye!", true);
    OVApp::log("Critical error: Port 9081 is unavailable for this application.");
    EXPECT_EQ(readFile(file), "Info: Initialising cryptographic systems.\n"
                              "Info: Preparing to listen for browser connections.\n"
                              "Warning: Application terminating!\n"
                              "Orvello ... bye!\n"
                              "Critical error: Port 9081 is unavailable for this application.\n");
}

TEST_F(AuditLog, NewFileIsPrivateAndAMissingFolderDropsLinesUntilItExists)
{
    gVerboseInd = true;
    OVApp::log("Info: dropped");
    EXPECT_FALSE(std::filesystem::exists(home.file(".Orvello")));  // never created here

    std::filesystem::create_directories(home.file(".Orvello"));
    OVApp::log("Info: kept");
    // The earlier line is gone for good: it was not held back for a later write.
    EXPECT_EQ(readFile(file), "Info: kept\n");
    struct stat info = {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The data directory is a file: the line is dropped, nothing crashes.
    OVApp::log("Info: closing", true);
    // The close just before matters: a file still open would go on taking lines after its name is
    // removed, and the failing open would not be reached.
    std::filesystem::remove_all(home.file(".Orvello"));
    std::ofstream(home.file(".Orvello")) << "x";
    OVApp::log("Info: nowhere");
    EXPECT_EQ(readFile(home.file(".Orvello")), "x");
}

}  // namespace
