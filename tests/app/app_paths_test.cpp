/*
 * Exercises the application's paths, small data files, startup and front-end installation on real
 * files under a temporary home. The data path is worked out once per process and kept, and the
 * first appDataPath() call also sets the version text, so the order of calls inside a test
 * matters. File modes are checked under a chosen umask, so that they show what the code asks for
 * and not what the environment happens to give. The copy and install tests capture standard
 * output, because the printed text is how those functions report an outcome.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/app_install.h"
#include "app/app_paths.h"
#include "exchange/legacy_throttle.h"
#include "tests/app/recording_sounds.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/temp_home.h"
#include "app/build_version.h"

namespace {

// A missing file reads as an empty string, the same as an empty one, so tests that care about the
// difference ask for existence separately.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parent folders first, and replaces the text of a file that already exists.
void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A failed stat gives 07777, which equals none of the modes expected here, so a missing path fails
// the comparison. The special bits are kept in the mask and would show up as well.
mode_t modeOf(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 07777;
}

// Each case runs in a process of its own, so each fills the path cache.
struct VersionCase {
    const char* name;
    std::optional<std::string> file;  // none: no version file
    const char* version;
};

class VersionText : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionText, FirstWordOfTheInstalledVersionFile)
{
    TempHome home;
    if (GetParam().file)
        writeFile(home.file(".Orvello/htdocs/currentversion.txt"), *GetParam().file);
    // This call is what reads the version file, so it has to come before gBuildVersion is looked
    // at.
    EXPECT_EQ(OVApp::appDataPath(), home.path() + "/.Orvello/");
    EXPECT_EQ(gBuildVersion, GetParam().version);
}

// Leading blanks are skipped and the word ends at the next blank, a carriage return included, so
// "\t6.2b\r\n7.0\r\n" gives "6.2b". A missing file sets "2.x", while a file without any word
// leaves the compiled "6.x". The names become part of the test names, where GoogleTest takes only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionText,
    ::testing::Values(VersionCase{"words", "  7.1.2 more words\n", "7.1.2"},
                      VersionCase{"tabs_and_CRLF", "\t6.2b\r\n7.0\r\n", "6.2b"},
                      VersionCase{"missing", std::nullopt, "2.x"},
                      VersionCase{"blanks", " \t\r\n  ", "6.x"}, VersionCase{"empty", "", "6.x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionText, FolderInPlaceOfTheFileLeavesTheCompiledText)
{
    TempHome home;
    std::filesystem::create_directories(home.file(".Orvello/htdocs/currentversion.txt"));
    OVApp::appDataPath();
    // The path exists, so the "2.x" of a missing file does not apply, and a folder yields no word
    // to replace the compiled text with.
    EXPECT_EQ(gBuildVersion, "6.x");
}

TEST(DataPaths, CachedOnTheFirstCall)
{
    TempHome home;
    writeFile(home.file(".Orvello/htdocs/currentversion.txt"), "7.1.2\n");
    const std::string first = OVApp::appDataPath();
    EXPECT_EQ(first, home.path() + "/.Orvello/");
    EXPECT_EQ(OVApp::myDocumentsDataPath(), first);

    writeFile(home.file(".Orvello/htdocs/currentversion.txt"), "8.0\n");
    // Both sources have now changed, the version file and the home itself, and neither may show
    // through in the calls below.
    TempHome other;
    EXPECT_EQ(OVApp::appDataPath(), first);
    EXPECT_EQ(OVApp::myDocumentsDataPath(), first);
    EXPECT_EQ(gBuildVersion, "7.1.2");
}

TEST(DataPaths, MyDocumentsPathNeverReadsTheVersion)
{
    TempHome home;
    writeFile(home.file(".Orvello/htdocs/currentversion.txt"), "7.1.2\n");
    EXPECT_EQ(OVApp::myDocumentsDataPath(), home.path() + "/.Orvello/");
    // Still the compiled text, although a readable version file is in place: only appDataPath()
    // picks it up.
    EXPECT_EQ(gBuildVersion, "6.x");
}

TEST(DataPaths, InstallPathIsTheWorkingDirectoryAtTheFirstCall)
{
    TempHome home;
    std::array<char, 4096> cwd{};
    ASSERT_EQ(chdir(home.path().c_str()), 0);
    // The expected text comes from getcwd() and not from home.path(), because the system reports
    // the directory with symbolic links resolved.
    ASSERT_NE(getcwd(cwd.data(), cwd.size()), nullptr);
    EXPECT_EQ(OVApp::installPath(), std::string(cwd.data()) + "/");
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(OVApp::installPath(), std::string(cwd.data()) + "/");
}

TEST(DataFiles, SavedTextReadsBackFromAPrivateFile)
{
    TempHome home;
    // Under 022 a file made with default permissions would end up at 0644, so the 0600 below is
    // the code's own doing.
    const mode_t previousMask = umask(022);
    // No data directory yet: nothing is written anywhere.
    EXPECT_FALSE(OVApp::saveFileData("MaxPollRate", "10"));
    EXPECT_EQ(OVApp::loadFileData("MaxPollRate"), "");

    std::filesystem::create_directories(home.file(".Orvello"));
    EXPECT_TRUE(OVApp::saveFileData("MaxPollRate", "10"));
    EXPECT_EQ(OVApp::loadFileData("MaxPollRate"), "10");
    EXPECT_EQ(modeOf(home.file(".Orvello/MaxPollRate")), 0600u);

    // An older, wider file is emptied, rewritten and narrowed.
    writeFile(home.file(".Orvello/old.txt"), "a much longer earlier text");
    chmod(home.file(".Orvello/old.txt").c_str(), 0644);
    // The length is passed because the text holds a zero byte, which would otherwise end it after
    // "7". The four bytes must come back unchanged, with nothing left of the longer text before
    // them.
    const std::string binary("7\0\xff\n", 4);
    EXPECT_TRUE(OVApp::saveFileData("old.txt", binary));
    EXPECT_EQ(OVApp::loadFileData("old.txt"), binary);
    EXPECT_EQ(modeOf(home.file(".Orvello/old.txt")), 0600u);

    EXPECT_EQ(OVApp::loadFileData("missing"), "");
    std::filesystem::create_directories(home.file(".Orvello/folder"));
    EXPECT_FALSE(OVApp::saveFileData("folder", "10"));
    // Missing, unreadable as a file and empty all come back as "", so a caller cannot tell them
    // apart.
    EXPECT_EQ(OVApp::loadFileData("folder"), "");
    umask(previousMask);
}

// Runs `call` on a thread of its own; when it is still waiting after 10 s,
// opening both ends of `fifo` lets it go and the result is empty.
template <typename Call>
auto withoutWaitingOn(const std::string& fifo, Call call) -> std::optional<decltype(call())>
{
    // The future of std::async waits for its thread when destroyed, so returning early with the
    // call still blocked would hang the test. The thread has to be let go first.
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return result.get();
    // On Linux, opening a pipe for reading and writing succeeds at once and supplies both ends,
    // which releases a thread stuck opening either one.
    const int both = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    // The pause lets the released thread get past its own open while both ends still exist; the
    // close afterwards gives a waiting reader its end of file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::close(both);
    // Joins the call and drops its result: having waited is already the failure, and nullopt
    // reports it.
    result.get();
    return std::nullopt;
}

TEST(DataFiles, APipeInPlaceOfAFileIsNeitherReadNorWrittenAndNeverWaitedOn)
{
    TempHome home;
    std::filesystem::create_directories(home.file(".Orvello"));
    const std::string fifo = home.file(".Orvello/MaxPollRate");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // An optional equals a plain value only when it holds one, so a call that had to be released
    // fails here even if it returned "" or false in the end.
    EXPECT_EQ(withoutWaitingOn(fifo, [] { return OVApp::loadFileData("MaxPollRate"); }),
              std::string());
    EXPECT_EQ(withoutWaitingOn(fifo, [] { return OVApp::saveFileData("MaxPollRate", "10"); }),
              false);
}

TEST(DataFiles, HashIsTheRawSha256Digest)
{
    const unsigned char empty[32] = {0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14,
                                     0x9a, 0xfb, 0xf4, 0xc8, 0x99, 0x6f, 0xb9, 0x24,
                                     0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b, 0x93, 0x4c,
                                     0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55};
    // The digest comes back as 32 raw bytes and not as 64 hex digits. The length is given because
    // a digest may contain zero bytes.
    EXPECT_EQ(OVApp::generateHash(""), std::string(reinterpret_cast<const char*>(empty), 32));
    const std::string abc = OVApp::generateHash("abc");
    ASSERT_EQ(abc.size(), 32u);
    // Where char is signed, 0xba reads as -70 and would not equal 186, hence the cast.
    EXPECT_EQ(static_cast<unsigned char>(abc[0]), 0xba);
    EXPECT_EQ(static_cast<unsigned char>(abc[31]), 0xad);
    EXPECT_EQ(OVApp::generateHash(std::string("a\0b", 3)).size(), 32u);
}

TEST(DataFiles, FileAndFolderTests)
{
    TempHome home;
    writeFile(home.file("file"), "x");
    EXPECT_TRUE(OVApp::fileExists(home.file("file")));
    EXPECT_TRUE(OVApp::isReadable(home.file("file")));
    EXPECT_TRUE(OVApp::isWritable(home.file("file")));
    EXPECT_FALSE(OVApp::fileExists(home.file("missing")));
    EXPECT_FALSE(OVApp::isWritable(home.file("missing")));
    // Root passes permission checks whatever the mode bits say, so these two expectations hold
    // only for an ordinary user.
    if (geteuid() != 0) {
        chmod(home.file("file").c_str(), 0200);  // writable, not readable
        // The owner may write here but not read, and the answer is still no: isWritable() asks for
        // both.
        EXPECT_FALSE(OVApp::isWritable(home.file("file")));
        EXPECT_FALSE(OVApp::isReadable(home.file("file")));
    }

    std::string error = "unchanged";
    // Blanks around the path are ignored.
    EXPECT_TRUE(OVApp::dirExists(" " + home.path() + " ", error));
    EXPECT_TRUE(OVApp::isDir(home.path()));
    EXPECT_FALSE(OVApp::dirExists(home.file("missing"), error));
    // A path that does not exist is a plain no and leaves the caller's text alone; a message is
    // written only when something on the path is not a directory.
    EXPECT_EQ(error, "unchanged");
    EXPECT_FALSE(OVApp::dirExists(home.file("file"), error));
    EXPECT_EQ(error, "A component of the path [" + home.file("file") + "] is not a directory.");
    EXPECT_FALSE(OVApp::isDir(home.file("file")));
}

TEST(Startup, RemovesOldRequestLogsSetsPathsAndSignalsOnce)
{
    TempHome home;
    writeFile(home.file(".Orvello/htdocs/currentversion.txt"), "7.1.2\n");
    writeFile(home.file(".Orvello/SENT.log"), "kept");
    const std::string work = home.file("work");
    for (const char* name : {"SENT.log", "RECV.log", "TEST.log", "OTHER.log"})
        writeFile(work + "/" + name, "old");
    // The old request logs are looked for in the working directory, so this has to happen before
    // startup(). The SENT.log in the data directory has the same name and must survive.
    ASSERT_EQ(chdir(work.c_str()), 0);
    // Startup loads the sounds and plays one, so the recorders must be in place before it runs.
    RecordingSounds sounds;

    EXPECT_TRUE(gApp.startup());

    for (const char* name : {"SENT.log", "RECV.log", "TEST.log"})
        EXPECT_FALSE(std::filesystem::exists(work + "/" + name)) << name;
    EXPECT_TRUE(std::filesystem::exists(work + "/OTHER.log"));
    EXPECT_EQ(readFile(home.file(".Orvello/SENT.log")), "kept");
    EXPECT_EQ(gDataBasePath, home.path() + "/.Orvello/");
    EXPECT_EQ(gWebBasePath, home.path() + "/.Orvello/htdocs/");
    EXPECT_EQ(gBuildVersion, "7.1.2");
    EXPECT_TRUE(gThrottle.instance().isLoaded());
    EXPECT_EQ(sounds.played(), std::vector<std::string>{"suspend"});
    EXPECT_EQ(sounds.loaded().at("unsuspend"), home.path() + "/.Orvello/htdocs/unsuspend.wav");
    EXPECT_EQ(sounds.loaded().size(), 4u);
}

TEST(Startup, GoesOnWithoutADataDirectory)
{
    TempHome home;
    ASSERT_EQ(chdir(home.path().c_str()), 0);
    std::filesystem::create_directories(
        home.file("SENT.log"));  // a folder: not removed, no failure
    RecordingSounds sounds;
    EXPECT_TRUE(gApp.startup());
    EXPECT_FALSE(std::filesystem::exists(home.file(".Orvello")));
    EXPECT_EQ(gBuildVersion, "2.x");
    EXPECT_EQ(sounds.played(), std::vector<std::string>{"suspend"});
}

TEST(CopyFile, ReportsEachOutcome)
{
    TempHome home;
    const std::string big(40'000, 'b');  // more than one chunk
    writeFile(home.file("src/htdocs/big.js"), big);
    writeFile(home.file("dst/kept.js"), "installed");
    writeFile(home.file("src/htdocs/kept.js"), "new");
    // A folder where the source file should be: it exists, so it is not reported as missing, but
    // it cannot be read as a file.
    std::filesystem::create_directories(home.file("src/htdocs/folder.js"));

    struct Case {
        const char* name;
        const char* output;  // after "Copying <destination>"; nullptr: nothing printed
    };
    const Case cases[] = {
        {"big.js", " done!\n"},
        {"missing.js", " failed!  Source file not found.\n"},
        {"kept.js", nullptr},
        {"folder.js", " failed! Could not open source file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStdout capture;
        // The form with a name adds "htdocs" on the source side only: for big.js it reads
        // src/htdocs/big.js and writes dst/big.js.
        copyFile(home.file("src"), home.file("dst"), c.name);
        const std::string printed = capture.finish();
        if (c.output == nullptr)
            EXPECT_EQ(printed, "");
        else
            EXPECT_EQ(printed, "Copying " + home.file("dst/") + c.name + c.output);
    }
    EXPECT_EQ(readFile(home.file("dst/big.js")), big);
    // An existing destination is left as it is, without a word, so files a user has changed
    // survive another run.
    EXPECT_EQ(readFile(home.file("dst/kept.js")), "installed");
    EXPECT_FALSE(std::filesystem::exists(home.file("dst/missing.js")));
    // A copy that fails on its source must not leave an empty destination, which later runs would
    // take for an installed file.
    EXPECT_FALSE(std::filesystem::exists(home.file("dst/folder.js")));

    CaptureStdout capture;
    copyFile(home.file("src/htdocs/big.js"), home.file("nowhere/big.js"));
    copyFile("", home.file("dst/x"));
    copyFile(home.file("src/htdocs/big.js"), home.file("src/htdocs/big.js"));
    // Only the first call prints. The destination's folder is not created for it, while an empty
    // source and a destination that already exists are passed over silently.
    EXPECT_EQ(capture.finish(),
              "Copying " + home.file("nowhere/big.js") + " failed! Could not create file.\n");
}

TEST(Install, CreatesThePrivateFoldersAndCopiesFromBesideTheProgram)
{
    TempHome home;
    // A mask of 0 takes no bits away, so folders at 0700 prove that the code asks for that mode
    // itself.
    const mode_t previousMask = umask(0);
    CaptureStdout capture;
    installIfNecessary();
    const std::string printed = capture.finish();
    umask(previousMask);

    const std::string base = home.file(".Orvello");
    for (const char* folder :
         {"", "/htdocs", "/htdocs/graphics", "/htdocs/graphics/sportsicons", "/htdocs/scripts",
          "/htdocs/scripts/3pps", "/htdocs/scripts/3pps/scriptaculous",
          "/htdocs/scripts/3pps/scriptaculous/src"})
        EXPECT_EQ(modeOf(base + folder), 0700u) << folder;
    // The test program's folder has no front end beside it.
    EXPECT_NE(
        printed.find("Copying " + base + "/htdocs/index.html failed!  Source file not found.\n"),
        std::string::npos);
    // Both missing files are reported, so one failed copy does not end the installation.
    EXPECT_NE(printed.find("Copying " + base
                           + "/htdocs/scripts/3pps/scriptaculous/src/unittest.js failed!"),
              std::string::npos);
}

}  // namespace
