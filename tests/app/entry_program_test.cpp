// The real ovsrv, started as a child with a temporary HOME and working
// directory and free ports (OVSRV_BASE_PORT).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/entry_ports.h"
#include "tests/support/temp_home.h"

// Runs the built server program as a child process and judges it from outside: by exit code,
// captured stdout and stderr, audit and trace files, and which loopback ports accept. A Server
// object owns one child from spawn to reaping and keeps the child's files under the temporary home
// it is given. Tests that need a serving program go through startServing, which picks the ports
// and waits for all six; tests of early exits or of particular ports build a Server directly. The
// order is then the same throughout: wait or signal, let exited() reap the child, and after that
// read exitCode() and the final output.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Follows the link to the running test binary, so the caller's working directory does not matter:
// /b/tests/t is cut to /b/tests, then to /b, giving /b/ovsrv.
std::string ovsrvPath()
{
    // Built beside the tests folder of the build tree.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "ovsrv")
        .string();
}

// A missing file reads as an empty string, just like an empty one, so a test that cares about the
// difference asks auditExists().
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A final newline adds no empty element: "a\nb\n" gives two lines and empty text gives none, which
// lets the tests check exact line counts.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// One child process and the files it writes. The destructor kills and reaps, so two objects must
// not stand for the same pid; hand it on through a pointer, as startServing does.
class Server {
public:
    // `args` excludes the program name, which is put in front here. With `dataDirectory` false the
    // .Orvello folder is left out, so a test can see how the program behaves without it.
    Server(const TempHome& home, int basePort, std::vector<std::string> args, bool dataDirectory)
        : mHome(home.path()),
          mBase(basePort)
    {
        if (dataDirectory)
            std::filesystem::create_directories(mHome + "/.Orvello");
        std::filesystem::create_directories(mHome + "/work");
        // The child inherits the test's environment except for the three variables set below;
        // leaving the old entries in would give it two values for one name. The equals sign is
        // part of each prefix, so a variable such as HOMEPAGE is kept.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("OVSRV_BASE_PORT=", 0) != 0
                && entry.rfind("TSAN_OPTIONS=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("HOME=" + mHome);
        env.push_back("OVSRV_BASE_PORT=" + std::to_string(basePort));
        // In a ThreadSanitizer build the first reported race ends the child with a non-zero code,
        // so it shows up in the exit code checks.
        env.push_back("TSAN_OPTIONS=halt_on_error=1");
        args.insert(args.begin(), ovsrvPath());
        // These arrays point into the strings of `args` and `env`, so neither vector may change
        // between here and the spawn; the program name was inserted above for that reason. Both
        // arrays must end in a null pointer.
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Relative paths used by the program land in the work folder under the home. The program's
        // own path is absolute, so it is still found after the change of directory.
        posix_spawn_file_actions_addchdir_np(&actions, (mHome + "/work").c_str());
        posix_spawn_file_actions_addopen(&actions, 1, (mHome + "/stdout.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (mHome + "/stderr.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn returns an error number, and the pid it leaves behind on failure is
        // unspecified; resetting it to -1 makes started() false and keeps the destructor from
        // signalling anything.
        const int failed = posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed)
            mPid = -1;
    }
    ~Server()
    {
        // Once exited() has reaped the child, its pid may belong to another process, so a stored
        // status rules out the kill. The wait after it leaves no zombie and ensures that the child
        // has stopped writing.
        if (mPid > 0 && !mStatus) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }

    bool started() const { return mPid > 0; }
    // Whether the main port accepts within the bound (false: the child ended).
    bool waitAccepting(int port)
    {
        const auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline) {
            // Each try is a real connection, closed at once without sending anything, so the
            // server may log something about it.
            const int fd = entrytest::connectLoopback(port);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            // A child that has ended ends the wait early instead of using up the 60 seconds, and
            // its status is stored for exitCode().
            if (exited(0ms))
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Whether the child ended within `bound`; its status then in status().
    bool exited(std::chrono::milliseconds bound)
    {
        // A pid can be reaped once; a later waitpid on it would fail, so repeated calls answer
        // from the stored status.
        if (mStatus)
            return true;
        const auto deadline = Clock::now() + bound;
        // The check comes before the deadline test, so a bound of 0ms still looks once, at the
        // cost of one 10 ms sleep if the child is running.
        do {
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) == mPid) {
                mStatus = status;
                return true;
            }
            std::this_thread::sleep_for(10ms);
        } while (Clock::now() < deadline);
        return false;
    }
    // Gives -1 while no end has been recorded and also when a signal killed the child, so a 0
    // after SIGTERM shows that the program handled the signal and left by itself.
    int exitCode() const { return mStatus && WIFEXITED(*mStatus) ? WEXITSTATUS(*mStatus) : -1; }
    // Needs a started child that has not been reaped: kill() with pid -1 addresses every process
    // the user may signal.
    void signal(int number) { ::kill(mPid, number); }
    std::string out() const { return readFile(mHome + "/stdout.txt"); }
    std::string err() const { return readFile(mHome + "/stderr.txt"); }
    std::string audit() const { return readFile(mHome + "/.Orvello/OrvelloAudit.txt"); }
    bool auditExists() const
    {
        return std::filesystem::exists(mHome + "/.Orvello/OrvelloAudit.txt");
    }
    int base() const { return mBase; }

private:
    std::string mHome;
    int mBase;
    pid_t mPid = -1;
    // Raw wait status, set once by exited(); empty means the child is not known to have ended.
    std::optional<int> mStatus;
};

// The banner names the first base port, which "-p" does not move.
std::string banner(int base)
{
    return "Orvello Nova is running.\nLaunch your browser and visit http://127.0.0.1:"
           + std::to_string(base) + " to start trading.\n";
}

// Starts a server that accepts on all six ports; one retry when another
// program took a port between the choice and the start. The retry starts
// from an empty audit log, as the first attempt's lines would otherwise
// stand before its own.
std::unique_ptr<Server> startServing(const TempHome& home, const std::vector<std::string>& args,
                                     bool dataDirectory)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int base = entrytest::freeBasePort();
        auto server = std::make_unique<Server>(home, base, args, dataDirectory);
        // The main port first, then the extra ones (their threads may come
        // up later).
        bool accepting = server->started();
        // Runs from base + 5 down to base and stops at the first port that fails, leaving
        // `accepting` false for the retry.
        for (int i = 5; accepting && i >= 0; --i)
            accepting = server->waitAccepting(base + i);
        if (accepting)
            return server;
        server.reset();  // ended, so it writes no more
        // stdout.txt and stderr.txt need no such removal, as each spawn truncates them. Removing a
        // file that does not exist is not an error here.
        std::filesystem::remove(home.path() + "/.Orvello/OrvelloAudit.txt");
    }
    return nullptr;
}

TEST(Program, OptionsThatEndAtOnce)
{
    struct Case {
        std::vector<std::string> args;
        bool dataDirectory;
        std::string audit;  // "-" : no audit file
    };
    const std::string critical =
        "Critical error: Invalid startup parameters. Application terminating!\n";
    // The order of options counts: "-v" before "-h" is expected to leave the audit line, while
    // "-h" first ends the run before "-v" has an effect.
    const Case cases[] = {
        {{"-h"}, true, "-"},
        {{"-v", "-h"}, true, critical},
        {{"-h", "-v"}, true, "-"},
        {{"-v", "-h"}, false, "-"},  // no data directory: the server creates none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        TempHome home;
        const int base = entrytest::freeBasePort();
        Server server(home, base, c.args, c.dataDirectory);
        ASSERT_TRUE(server.started());
        ASSERT_TRUE(server.exited(60s));
        EXPECT_EQ(server.exitCode(), 0);
        // Compared with the whole of stdout, so a banner printed before the help would fail too.
        // The text repeats the path the child was started with and the home it was given.
        const std::string usage = "\nusage: " + ovsrvPath()
                                  + " [-h] [-p port] [-A AuditPath] [-L LogPath]\n"
                                    "-h             - simple help, this text.\n"
                                    "-p port        - server listening port (default 9080).\n"
                                    "-t traceLevel  - (0-5) 0=none, (default 0).\n"
                                    "-T traceFile   - default "
                                  + home.path() + "/.Orvello/OVEAudit.txt\n";
        EXPECT_EQ(server.out(), usage);
        if (c.audit == "-")
            EXPECT_FALSE(server.auditExists());
        else
            EXPECT_EQ(server.audit(), c.audit);
        EXPECT_EQ(entrytest::connectLoopback(base + 5), -1);
    }
}

TEST(Program, OptionsThatStart)
{
    struct Case {
        std::vector<std::string> args;
        // Empty stands for the banner, which cannot be written here because the base port is
        // chosen later.
        std::string out;
    };
    const Case cases[] = {
        {{}, ""},
        {{"-s"}, "Simulation is ON\n"},
        {{"-x"}, ""},             // unknown letter: skipped
        {{"-t", "3", "-p"}, ""},  // "-p" without a value: skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no options" : c.args.front());
        TempHome home;
        auto server = startServing(home, c.args, true);
        ASSERT_TRUE(server);
        server->signal(SIGTERM);
        ASSERT_TRUE(server->exited(60s));
        EXPECT_EQ(server->exitCode(), 0);
        // An exact match: without "-v" the shutdown messages must not appear on stdout, and "-s"
        // prints its line in place of the banner.
        EXPECT_EQ(server->out(), c.out.empty() ? banner(server->base()) : c.out);
        EXPECT_FALSE(server->auditExists());  // not verbose
    }
}

TEST(Program, TraceGoesToTheNamedFile)
{
    TempHome home;
    const std::string trace = home.path() + "/my-trace.txt";
    auto server = startServing(home, {"-t", "4", "-T", trace}, true);
    ASSERT_TRUE(server);
    // The request handler traces each request's path at level 4.
    const int fd = entrytest::connectLoopback(server->base());
    ASSERT_GE(fd, 0);
    const std::string request = "GET /x HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    // readAll returns when the server closes the connection, so the request has been answered
    // before the signal is sent.
    EXPECT_NE(entrytest::readAll(fd).find("HTTP/1.1 404 "), std::string::npos);
    ::close(fd);
    server->signal(SIGTERM);
    ASSERT_TRUE(server->exited(60s));
    EXPECT_NE(readFile(trace).find("processQuery /x"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/.Orvello/OVEAudit.txt"));
}

TEST(Program, RunsOnSixPortsAndStopsOnSigterm)
{
    TempHome home;
    auto server = startServing(home, {"-v"}, true);
    ASSERT_TRUE(server);
    for (int i = 0; i < 6; ++i) {
        const int fd = entrytest::connectLoopback(server->base() + i);
        EXPECT_GE(fd, 0) << "port " << server->base() + i;
        ::close(fd);
    }
    // A listener accepts before it logs: wait for its line, so the order
    // below is the program's, not the scheduler's.
    for (const auto deadline = Clock::now() + 30s; Clock::now() < deadline;) {
        const std::string audit = server->audit();
        size_t count = 0;
        // Stepping one past each match finds the next one: after a hit at 40 the search goes on
        // from 41.
        for (size_t at = 0; (at = audit.find("Successfully listening", at)) != std::string::npos;
             ++at)
            ++count;
        if (count == 6)
            break;
        std::this_thread::sleep_for(10ms);
    }
    const auto signalled = Clock::now();
    server->signal(SIGTERM);
    // Well inside the accept loop's 10-second wait.
    ASSERT_TRUE(server->exited(5s));
    EXPECT_LT(Clock::now() - signalled, 5s);
    EXPECT_EQ(server->exitCode(), 0);

    const std::string out = server->out();
    // The local variable hides the function of the same name even in its own initialiser, hence
    // the qualified call.
    const size_t banner = out.find(::banner(server->base()));
    const size_t received = out.find("\nReceived termination signal at ");
    const size_t request = out.find("Requesting graceful shutdown of all Orvello threads.\n");
    const size_t wait = out.find("This may take up to 3 minutes. Please wait.\n");
    ASSERT_NE(banner, std::string::npos) << out;
    ASSERT_NE(received, std::string::npos) << out;
    EXPECT_LT(banner, received);
    EXPECT_LT(received, request);
    EXPECT_LT(request, wait);
    // npos is the largest size_t, so the comparison above would also pass with this last text
    // missing; this check rules that out. A missing `request` already fails there, as npos is less
    // than nothing.
    EXPECT_NE(wait, std::string::npos);

    // The connections above have no request handler: their lines may come
    // anywhere, even after the closing line (the process ends after it).
    std::vector<std::string> audit = lines(server->audit());
    std::erase(audit, "Critical error: Failed to create handler for client. Dropping connection.");
    // Two opening lines, six listening lines and two closing ones.
    ASSERT_EQ(audit.size(), 10u) << server->audit();
    EXPECT_EQ(audit[0], "Info: Initialising cryptographic systems.");
    EXPECT_EQ(audit[1], "Info: Preparing to listen for browser connections.");
    // Six threads log in any order, so entries 2 to 7 are sorted first. Sorting as text matches
    // numeric order because freeBasePort starts at 20000, which gives every port five digits.
    std::vector<std::string> listening(audit.begin() + 2, audit.begin() + 8);
    std::sort(listening.begin(), listening.end());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(listening[static_cast<size_t>(i)],
                  "Info: Successfully listening for clients on port "
                      + std::to_string(server->base() + i));
    EXPECT_EQ(audit[8], "Warning: Application terminating!");
    EXPECT_EQ(audit[9], "Orvello ... bye!");
}

TEST(Program, AnUnavailablePortEndsTheProgramWithItsReason)
{
    struct Case {
        std::vector<std::string> args;
        int occupied;  // offset from base of a port a listener of ours holds; -1: none
        int port;      // the port named; -1: base + occupied
        const char* reason;
    };
    // In the last case the main port is the given one plus 5: 65535 + 5 = 65540, which cut to 16
    // bits would be 4.
    const Case cases[] = {
        {{"-v"}, 5, -1, "Address already in use"},  // the main port
        {{"-v"}, 0, -1, "Address already in use"},  // an extra port: none is served
        {{"-v"}, 3, -1, "Address already in use"},
        {{"-v", "-p", "65535"}, -1, 65540, "not a port from 1 to 65535"},  // not wrapped to port 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.occupied);
        TempHome home;
        const int base = entrytest::freeBasePort();
        // Taken before the child starts and held until it has ended, so the clash is certain.
        const int held = c.occupied >= 0 ? entrytest::bindLoopback(base + c.occupied) : -1;
        const int port = c.port < 0 ? base + c.occupied : c.port;
        Server server(home, base, c.args, true);
        ASSERT_TRUE(server.started());
        ASSERT_TRUE(server.exited(60s));
        // Must come before the connection checks below, or our own listener would accept on that
        // port.
        if (held >= 0)
            ::close(held);
        EXPECT_EQ(server.exitCode(), 1);
        const std::string line = "Critical error: Port " + std::to_string(port)
                                 + " is unavailable for this application.";
        // The reason is expected on stderr after the line; the audit log has the same line without
        // it.
        EXPECT_NE(server.err().find(line + " " + c.reason + ".\n"), std::string::npos)
            << server.err();
        // Every port is bound before any is served; the ones bound before the
        // failure are closed with the process.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(entrytest::connectLoopback(base + i), -1) << "port " << base + i;
        std::vector<std::string> audit = lines(server.audit());
        // The number of listening lines logged before the failure is left open, so they are
        // dropped before counting.
        std::erase_if(audit, [](const std::string& l) {
            return l.starts_with("Info: Successfully listening");
        });
        ASSERT_EQ(audit.size(), 5u) << server.audit();
        EXPECT_EQ(audit[0], "Info: Initialising cryptographic systems.");
        EXPECT_EQ(audit[1], "Info: Preparing to listen for browser connections.");
        EXPECT_EQ(audit[2], line);
        EXPECT_EQ(audit[3], "Warning: Application terminating!");
        EXPECT_EQ(audit[4], "Orvello ... bye!");
    }
}

// Leaves a closed connection in TIME_WAIT whose local port is `port`, as a
// server's own closes on its listening ports do.
bool leaveTimeWait(int port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Linux lets a port with connections in TIME_WAIT be bound again if both the old and the new
    // socket set SO_REUSEADDR; the accepted socket inherits it from this listener.
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 1) != 0) {
        ::close(listener);
        return false;
    }
    // The kernel completes the connection from the listen queue, so one thread can connect first
    // and accept afterwards.
    const int client = entrytest::connectLoopback(port);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ::close(accepted);  // the port's side closes first: it keeps the TIME_WAIT
    char byte;
    // Reading 0 bytes shows that the port's side has closed while the client is still open, which
    // is the order that puts TIME_WAIT on `port`.
    const bool ended = client >= 0 && ::read(client, &byte, 1) == 0;
    ::close(client);
    return accepted >= 0 && ended;
}

TEST(Program, ARestartFindsItsPortsWhileTheLastRunsConnectionsWait)
{
    TempHome home;
    const int base = entrytest::freeBasePort();
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(leaveTimeWait(base + i)) << "port " << base + i;
    // Built directly rather than through startServing, whose retry would move to a fresh base and
    // pass without meeting the waiting connections.
    Server server(home, base, {}, true);
    ASSERT_TRUE(server.started());
    for (int i = 5; i >= 0; --i)
        ASSERT_TRUE(server.waitAccepting(base + i)) << "port " << base + i << "\n" << server.err();
    EXPECT_FALSE(server.exited(0ms));
    server.signal(SIGTERM);
    ASSERT_TRUE(server.exited(60s));
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_EQ(server.err(), "");
}

}  // namespace
