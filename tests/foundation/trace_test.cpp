/*
 * Checks the global gTrace object: which levels pass, when its file is opened, emptied and
 * rotated, and how the call counter writes its rows. A line goes through init(), then beginLine(),
 * then streamed text up to std::endl, and the tests read the file back to see what arrived.
 * Because gTrace keeps its state until the process ends, an environment registered before main
 * runs the binary again for each selected test. A fixture supplies a home with an old trace file,
 * and a frozen clock and set time zone make the stamps predictable.
 */
#include "foundation/trace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "tests/support/frozen_clock.h"
#include "tests/support/scoped_tz.h"
#include "tests/support/temp_home.h"

namespace {

// Static constructors may trace before main: the handle needs no set-up.
const bool kTracedBeforeMain = gTrace.beginLine(0);
const int kLevelBeforeMain = gTrace.getTraceLevel();

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same to the caller.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text, mode_t mode)
{
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before chmod() runs. Setting the mode explicitly keeps the umask out of the
    // result.
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

mode_t modeOf(const std::string& path)
{
    // Zeroed first, so that a failed stat() gives mode 0 and not stray bits.
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

std::string threadTag()
{
    // The thread id is printed as a signed number, so it can carry a minus sign; the expected text
    // has to use the same cast.
    return "[" + std::to_string(static_cast<int64_t>(pthread_self())) + "] ";
}

// gTrace's state lasts as long as the process: the trace file opens once and
// a missing data directory turns tracing off for good. CTest runs each test in
// a process of its own; run directly, the binary starts itself once per test.
class ProcessPerTest : public ::testing::Environment {
public:
    // Runs before the first test. With several tests selected the parent only launches children
    // and exits from here, so GoogleTest never goes on to run the tests in this process.
    void SetUp() override
    {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        // The mark stops a child from launching children of its own. A run of one test needs no
        // second process and simply continues.
        if (std::getenv(kChildMark) || unit.test_to_run_count() <= 1)
            return;
        int ran = 0, failed = 0;
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const ::testing::TestInfo& test = *suite.GetTestInfo(t);
                // Honours the filter given to the parent, so only the selected tests get a
                // process.
                if (!test.should_run())
                    continue;
                ++ran;
                failed += !runAlone(std::string(suite.name()) + "." + test.name());
            }
        }
        std::printf("%d tests, each in its own process: %d passed, %d failed\n", ran, ran - failed,
                    failed);
        // _Exit() does not flush stdio buffers, so without this the summary could be lost when
        // output goes to a pipe.
        std::fflush(stdout);
        std::_Exit(failed == 0 ? 0 : 1);
    }

private:
    static constexpr const char* kChildMark = "OV_TRACE_TEST_ALONE";

    static bool runAlone(const std::string& name)
    {
        // Puts the parent's buffered text out before the child prints, which keeps the output in
        // order.
        std::fflush(stdout);
        const std::string filter = "--gtest_filter=" + name;
        const pid_t child = fork();
        if (child == 0) {
            setenv(kChildMark, "1", 1);
            // Starts the same binary again as a fresh image, so static constructors run anew and
            // gTrace begins untouched. execl() returns only on failure, and the exit code 127 then
            // counts as a failed test.
            execl("/proc/self/exe", "trace_test", filter.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        // A failed fork gives -1 and is never waited for. A child killed by a signal fails
        // WIFEXITED, so a crash counts as a failure too.
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
               && WEXITSTATUS(status) == 0;
    }
};

// The variable exists so that the registration happens during static initialisation. GoogleTest
// takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const kProcessPerTest =
    ::testing::AddGlobalTestEnvironment(new ProcessPerTest);

// A home whose data directory exists, with the previous run's trace file.
class TraceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(home.file(".Orvello"));
        // The known text and the 0644 mode let a test tell an untouched file from one that tracing
        // has opened, which is emptied and set to 0600.
        writeFile(path, "previous run\n", 0644);
    }

    // Must stay declared before path, whose initialiser calls home.file(); members are initialised
    // in declaration order.
    TempHome home;
    const std::string path = home.file(".Orvello/OVEAudit.txt");
};

}  // namespace

TEST(Trace, LevelTable)
{
    EXPECT_FALSE(kTracedBeforeMain);
    EXPECT_EQ(kLevelBeforeMain, -1);

    struct Case {
        int traceLevel;
        int lineLevel;
        bool written;
    };
    // Level -1 passes nothing, not even a line of level -1, and -2 passes level 0 alone. From 0
    // up, a line passes when its level is not above the trace level: 12 lets 10 through but stops
    // 13.
    const Case cases[] = {
        {-1, -1, false}, {-1, 0, false}, {-1, 9, false}, {-2, 0, true},   {-2, 1, false},
        {-2, -1, false}, {0, 0, true},   {0, 1, false},  {3, 3, true},    {3, 4, false},
        {5, 0, true},    {9, 9, true},   {12, 10, true}, {12, 13, false},
    };
    for (const Case& c : cases) {
        gTrace.init(c.traceLevel, nullptr);
        EXPECT_EQ(gTrace.getTraceLevel(), c.traceLevel);
        EXPECT_EQ(LWTrace::passes(c.lineLevel), c.written) << c.traceLevel << " " << c.lineLevel;
    }
}

TEST_F(TraceFile, NoLineAtLevelMinusOneLeavesThePreviousFile)
{
    EXPECT_EQ(gTrace.getTraceFile(), path);
    gTrace.init(-1, nullptr);
    for (int level = 0; level <= 9; ++level)
        EXPECT_FALSE(gTrace.beginLine(level));
    // Text streamed after a refused beginLine() must vanish without opening the file, or the
    // previous run would be emptied.
    gTrace << "never written" << std::endl;
    EXPECT_EQ(readFile(path), "previous run\n");
    EXPECT_EQ(modeOf(path), 0644u);
}

TEST_F(TraceFile, LinesCarryTimeAndThreadAndEmptyThePreviousFile)
{
    ScopedTZ zone("GMT0BST,M3.5.0/1,M10.5.0");
    FrozenClock clock(1593867807);  // 2020-07-04 14:03:27 BST
    gTrace.init(-2, nullptr);
    ASSERT_TRUE(gTrace.beginLine(0));
    gTrace << "getLadderBets >>>" << std::endl;
    EXPECT_FALSE(gTrace.beginLine(1));
    gTrace << "dropped" << std::endl;

    gTrace.init(5, nullptr);
    clock.set(1593867807 + 60 * 60 * 10 + 2);  // 00:03.29 the next day
    ASSERT_TRUE(gTrace.beginLine(5));
    // Manipulators act as on an ordinary stream: 1.5 comes out as 1.50 and 255 as ff.
    gTrace << "placeBets " << 42 << ' ' << std::fixed << std::setprecision(2) << 1.5 << " "
           << std::hex << 255 << std::endl;
    const std::string tag = threadTag();
    EXPECT_EQ(readFile(path), "14:03.27 " + tag + "getLadderBets >>>\n" + "00:03.29 " + tag
                                  + "placeBets 42 1.50 ff\n");
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(TraceFile, AFullFileMovesAsideOnceAndTheTraceStartsAfresh)
{
    LWTrace::setRotationBytes(200);
    gTrace.init(3, nullptr);
    const std::string previous = path + ".1";
    // An older previous file is put in place to show that rotation replaces it.
    writeFile(previous, "older run\n", 0644);
    // Each line is about 60 bytes with its time and thread: the cap holds three.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(gTrace.beginLine(3));
        gTrace << "line " << i << " " << std::string(30, 'x') << std::endl;
    }
    const std::string now = readFile(path);
    const std::string before = readFile(previous);
    EXPECT_LE(now.size(), 200u);
    EXPECT_LE(before.size(), 200u);
    EXPECT_NE(now.find("line 9 "), std::string::npos) << now;
    EXPECT_EQ(before.find("older run"), std::string::npos) << "one previous file only";
    EXPECT_EQ(before.find("line 9 "), std::string::npos);
    EXPECT_NE(before.find("line "), std::string::npos);
    EXPECT_EQ(modeOf(path), 0600u);
}

// A full disk, as a file-size limit gives it: the lines that do not fit are
// lost, the next one after room comes back is written, and the size that
// decides the rotation is what the file really holds.
TEST_F(TraceFile, ALineAfterAFullDiskIsWrittenAndOnlyWrittenBytesCount)
{
    // By default this signal would kill the process at the limit.
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    LWTrace::setRotationBytes(6000);
    gTrace.init(3, nullptr);
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    rlimit full = saved;
    full.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    for (int i = 0; i < 10; ++i) {  // about 530 bytes each: 4 or 5 fit
        // beginLine() still accepts lines while the writes fail, so a caller does not learn of the
        // loss here.
        ASSERT_TRUE(gTrace.beginLine(3));
        gTrace << "full " << i << " " << std::string(500, 'x') << std::endl;
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_LE(readFile(path).size(), 2000u);
    ASSERT_TRUE(gTrace.beginLine(3));
    gTrace << "room again" << std::endl;
    const std::string now = readFile(path);
    EXPECT_NE(now.find("room again"), std::string::npos) << "the trace stopped at the full disk";
    // Ten lines counted would have passed 6000 and moved the file aside.
    EXPECT_FALSE(std::filesystem::exists(path + ".1")) << "lost lines were counted as written";
    EXPECT_EQ(now.find("full 9 "), std::string::npos);
}

TEST(Trace, RotationSettingIsReadOrRefused)
{
    // The value must be a positive number as a whole: "12k" is refused, not read as 12.
    const struct {
        const char* value;
        bool accepted;
    } cases[] = {{"4096", true}, {"0", false}, {"-5", false}, {"12k", false}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("OVSRV_TRACE_BYTES", c.value, 1);
        EXPECT_EQ(LWTrace::readRotationSetting(), c.accepted);
    }
    unsetenv("OVSRV_TRACE_BYTES");
}

TEST_F(TraceFile, UnfinishedAndUnbegunTextIsDropped)
{
    gTrace.init(3, nullptr);
    gTrace << "before any line" << std::endl;
    ASSERT_TRUE(gTrace.beginLine(3));
    gTrace << "left unfinished";
    // Beginning a new line discards the unfinished one; only std::endl completes a line.
    ASSERT_TRUE(gTrace.beginLine(1));
    gTrace << "whole" << std::endl;
    gTrace << "after the line" << std::endl;
    const std::string text = readFile(path);
    EXPECT_TRUE(text.ends_with("] whole\n")) << text;
    EXPECT_EQ(text.find("unfinished"), std::string::npos);
    EXPECT_EQ(text.find("before"), std::string::npos);
    EXPECT_EQ(text.find("after"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST_F(TraceFile, TheFileNameCountsOnlyBeforeTheFirstLine)
{
    const std::string other = home.file("other.txt");
    gTrace.init(0, other.c_str());
    // A null name keeps the one set before, so the level can be changed without naming the file
    // again.
    gTrace.init(0, nullptr);
    EXPECT_EQ(gTrace.getTraceFile(), other);
    ASSERT_TRUE(gTrace.beginLine(0));
    gTrace << "first" << std::endl;

    // The file is already open, so this name has no effect and "second" still goes to the other
    // file.
    gTrace.init(0, path.c_str());
    ASSERT_TRUE(gTrace.beginLine(0));
    gTrace << "second" << std::endl;
    const std::string text = readFile(other);
    EXPECT_NE(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
    EXPECT_EQ(readFile(path), "previous run\n");

    gTrace.close();
    // After close() both calls still answer true although text no longer reaches the file, so
    // neither tells whether a line is kept.
    EXPECT_TRUE(gTrace.isOpen());
    EXPECT_TRUE(gTrace.beginLine(0));
    gTrace << "after close" << std::endl;
    EXPECT_EQ(readFile(other).find("after close"), std::string::npos);
}

TEST(Trace, AMissingDataDirectoryTurnsTracingOffForGood)
{
    TempHome home;
    gTrace.init(9, nullptr);
    EXPECT_FALSE(gTrace.beginLine(0));
    EXPECT_FALSE(gTrace.isOpen());

    // The failed first line has settled the matter: neither creating the directory now nor naming
    // another file turns tracing back on.
    std::filesystem::create_directory(home.file(".Orvello"));
    EXPECT_FALSE(gTrace.beginLine(0));
    gTrace.init(9, home.file("elsewhere.txt").c_str());
    EXPECT_FALSE(gTrace.beginLine(0));
    EXPECT_FALSE(std::filesystem::exists(home.file(".Orvello/OVEAudit.txt")));
    EXPECT_FALSE(std::filesystem::exists(home.file("elsewhere.txt")));
}

TEST(Trace, CallCounterRows)
{
    TempHome home;
    std::filesystem::create_directory(home.file(".Orvello"));
    const std::string path = home.file(".Orvello/OVEAPICallCounter.csv");
    writeFile(path, "kept\n", 0644);
    ScopedTZ zone("UTC0");
    FrozenClock clock(1604652577);

    // This call must not use up a row number either, since the first row written below is numbered
    // 0.
    gTrace.traceCalls("1", "unopened");  // no file yet: nothing anywhere
    gTrace.initCallMonitor();
    gTrace.initCallMonitor();
    gTrace.traceCalls("12345678", "");
    gTrace.traceCalls("", nullptr);
    gTrace.traceCalls("123", nullptr);
    gTrace.traceCalls("12345", nullptr);
    // A row holds its number, the digits and their total, with a subtotal after the fifth digit
    // and another at the end. For "12345678" that is 1 to 5, 15, then 6, 7, 8, 21 and the total
    // 36. The second initCallMonitor() leaves no trace, and the old content is kept.
    EXPECT_EQ(readFile(path), "kept\n"
                              "0,1,2,3,4,5,15,6,7,8,21,36\n"
                              "1,0,0\n"
                              "2,1,2,3,6,6\n"
                              "3,1,2,3,4,5,15,0,15\n");
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST(Trace, CallCounterHeaderComesFirst)
{
    TempHome home;
    std::filesystem::create_directory(home.file(".Orvello"));
    ScopedTZ zone("UTC0");
    FrozenClock clock(1604652577);
    gTrace.initCallMonitor();
    // A first call with column names writes only the stamped heading: its digits 999 give no row,
    // and the next call gets row 0. Names passed later are ignored.
    gTrace.traceCalls("999", "a,b,c");
    gTrace.traceCalls("", "ignored");
    EXPECT_EQ(readFile(home.file(".Orvello/OVEAPICallCounter.csv")),
              "2020-11-06 08:49:37,a,b,c\n0,0,0\n");
}

TEST(Trace, DataDirectoryComesFromTheHome)
{
    TempHome home;
    EXPECT_EQ(gTrace.myDocumentsDataPath(), home.path() + "/.Orvello/");
    EXPECT_EQ(gTrace.getTraceFile(), home.path() + "/.Orvello/OVEAudit.txt");
    EXPECT_EQ(gTrace.threadId(), pthread_self());
}
