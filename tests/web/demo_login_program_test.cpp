// tools/demo.sh as `make demo` runs it, on test ports with the test build:
// it prints its address and login, a POST "/login" with them succeeds, and
// SIGINT ends both processes, frees the ports and removes its HOME.
// (tools/demo.sh from the source tree that configured this build.)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/app/entry_ports.h"
#include "tests/support/temp_home.h"

namespace {

using namespace std::chrono_literals;

// Starts the demo script as a child process on free ports and judges it from outside: by its
// printed text, its HTTP replies, its exit and what it leaves on disk. The build tree is found
// from the running test binary, and the source tree from the build tree's cache. Demo owns the
// child and the read end of its output: ready() gathers the text, field() then cuts the user and
// password out of it, and postLogin() and getStatus() talk to the port. ended() reaps the child,
// so a signal has to be sent before it succeeds.
std::filesystem::path buildDir()
{
    // The test binary has to sit one folder below the build root: /b/tests/t gives /b.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// The source tree, from the build tree's cache.
std::string sourceDir()
{
    std::ifstream cache(buildDir() / "CMakeCache.txt");
    // The line "CMAKE_HOME_DIRECTORY:INTERNAL=/src" gives "/src". An empty result means that no
    // such line was found, which the tests assert against before they start the script.
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return "";
}

class Demo {
public:
    Demo(int port, const std::string& tmpdir)
    {
        // The child writes its output and errors into this pipe. The parent closes its own copy of
        // the write end after the fork, as otherwise a read would not meet the end of the output
        // once the script is gone.
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const std::string script = sourceDir() + "/tools/demo.sh";
        const std::string program = (buildDir() / "ovsrv").string();
        const std::string htdocs = (buildDir() / "bundle/Products/usr/local/bin/htdocs").string();
        mPid = ::fork();
        if (mPid == 0) {
            // As a terminal's foreground job: SIGINT reaches the script.
            ::signal(SIGINT, SIG_DFL);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::close(out[0]);
            ::setenv("DEMO_OVSRV", program.c_str(), 1);
            ::setenv("DEMO_HTDOCS", htdocs.c_str(), 1);
            ::setenv("DEMO_PORT", std::to_string(port).c_str(), 1);
            ::setenv("TMPDIR", tmpdir.c_str(), 1);
            ::execl("/bin/bash", "bash", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        mOut = out[0];
    }
    ~Demo()
    {
        // ended(0s) still looks once, and reaps a child that has already gone. One still running
        // gets SIGTERM and up to 15 seconds to finish.
        if (mPid > 0 && !ended(0s)) {
            ::kill(mPid, SIGTERM);
            ended(15s);
        }
        ::close(mOut);
    }

    // The printed lines up to the last one it prints when ready.
    bool ready(std::chrono::seconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (output.find("Ctrl-C ends the demo") == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Waits at most 200 ms at a time, so a silent script cannot hold the loop long past
            // the deadline.
            pollfd p{mOut, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(mOut, buffer, sizeof buffer);
            // The output ended before the ready line came. What was read stays in `output`, for
            // the failure messages and the taken port test.
            if (n <= 0)
                return false;
            output.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    bool ended(std::chrono::seconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        do {
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) == mPid) {
                // Once reaped, the process number may be given to another process; -1 keeps the
                // destructor from signalling it.
                mPid = -1;
                return true;
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // Reaches the script's process alone, where a terminal's Ctrl-C would reach the whole
    // foreground group, so the test also shows that the script ends what it started. It must come
    // before ended() succeeds, which leaves mPid at -1.
    void signal(int number) { ::kill(mPid, number); }

    std::string field(const std::string& before)
    {
        const size_t at = output.find(before);
        if (at == std::string::npos)
            return "";
        const size_t start = at + before.size();
        // With "log in with user ann and" in the output, the field after "log in with user " is
        // "ann". If no space follows, the count is huge and substr stops at the end of the text.
        return output.substr(start, output.find(' ', start) - start);
    }

    std::string output;

private:
    pid_t mPid = -1;
    int mOut = -1;
};

std::string postLogin(int port, const std::string& body)
{
    const int fd = entrytest::connectLoopback(port);
    if (fd < 0)
        return "";
    // Connection: close asks the server to end the connection after its reply, which marks the
    // reply's end for the reader.
    const std::string request = "POST /login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
                                + "\r\nConnection: close\r\nContent-Length: "
                                + std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)!::write(fd, request.data(), request.size());
    std::string reply = entrytest::readAll(fd);
    ::close(fd);
    return reply;
}

// The launcher's status line, whole reply.
std::string getStatus(int port)
{
    const int fd = entrytest::connectLoopback(port);
    if (fd < 0)
        return "";
    const std::string request = "GET /getStatus HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
                                + "\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, request.data(), request.size());
    std::string reply = entrytest::readAll(fd);
    ::close(fd);
    return reply;
}

// Nothing listens on the six ports (a bind could still fail on a closed
// connection's TIME_WAIT).
bool portsFree(int base)
{
    for (int i = 0; i < 6; ++i) {
        const int fd = entrytest::connectLoopback(base + i);
        if (fd >= 0) {
            ::close(fd);
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(DemoProgram, PrintsItsLoginWhichWorksAndEndsCleanlyOnCtrlC)
{
    ASSERT_FALSE(sourceDir().empty());
    TempHome home;
    const std::string tmpdir = std::string(std::getenv("HOME")) + "/tmp";
    std::filesystem::create_directories(tmpdir);
    // Both runs share tmpdir, so the second starts from whatever the first left there.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const int base = entrytest::freeBasePort();
        ASSERT_GT(base, 0);
        Demo demo(base, tmpdir);
        ASSERT_TRUE(demo.ready(90s)) << demo.output;
        EXPECT_NE(demo.output.find("open http://127.0.0.1:" + std::to_string(base) + "/"),
                  std::string::npos)
            << demo.output;
        const std::string user = demo.field("log in with user ");
        const std::string password = demo.field(" and password ");
        ASSERT_FALSE(user.empty());
        ASSERT_FALSE(password.empty());
        const std::string reply =
            postLogin(base, "Username=" + user + "&Password=" + password + "&SecureCode=");
        EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        EXPECT_NE(reply.find("<loginStatus>loggedin</loginStatus>"), std::string::npos) << reply;
        const std::string status = getStatus(base);
        EXPECT_NE(status.find(",LoggedIn=true,APIPaused=false"), std::string::npos) << status;

        demo.signal(SIGINT);
        EXPECT_TRUE(demo.ended(10s));
        EXPECT_TRUE(portsFree(base));
        EXPECT_TRUE(std::filesystem::is_empty(tmpdir)) << "the demo's HOME is left";
    }
}

// A port bound by another program but not listening is taken as well: the
// server could not bind it.
static int bindOnly(int port)
{
    // SOCK_CLOEXEC keeps this socket out of the script started later; an inherited copy there
    // would hold the port after the test has closed its own.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(DemoProgram, TakenPortEndsItWithOneLineSayingWhich)
{
    ASSERT_FALSE(sourceDir().empty());
    TempHome home;
    const std::string tmpdir = std::string(std::getenv("HOME")) + "/tmp";
    std::filesystem::create_directories(tmpdir);
    for (const bool listening : {true, false}) {
        SCOPED_TRACE(listening ? "listening" : "bound only");
        const int base = entrytest::freeBasePort();
        ASSERT_GT(base, 0);
        // The fourth of the six ports, so looking at the first one is not enough. With base 5000,
        // port 5003 is held and is the one the message must name.
        const int held = listening ? entrytest::bindLoopback(base + 3) : bindOnly(base + 3);
        ASSERT_GE(held, 0);
        Demo demo(base, tmpdir);
        EXPECT_TRUE(demo.ended(10s));
        // The result is ignored, as the ready line is not expected here. The text has waited in
        // the pipe since the script ended and is read up to its end.
        demo.ready(1s);  // reads what it printed
        ::close(held);
        EXPECT_NE(demo.output.find("port " + std::to_string(base + 3) + " is already taken"),
                  std::string::npos)
            << demo.output;
        EXPECT_TRUE(std::filesystem::is_empty(tmpdir));
        // Comes after the close, because a listening holder would itself count as a port in use.
        EXPECT_TRUE(portsFree(base));
    }
}
