#pragma once
// Helpers of the launcher's tests: child processes with a chosen
// environment and their output, the stand-in server (fake_server.py), the
// build's bundle, and a bundle of one's own in a temporary directory.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace launchertest {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::string& text,
                      fs::perms mode = fs::perms(0644))
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(path, mode);
}

inline fs::path buildDir()
{
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}
inline fs::path bundleDir() { return buildDir() / "bundle"; }
inline fs::path sourceTestsDir() { return fs::path(__FILE__).parent_path(); }

// The process environment with `changes` applied (a value of nullopt
// removes the variable).
inline std::vector<std::string>
environmentWith(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!changes.count(name))
            env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value)
            env.push_back(name + "=" + *value);
    return env;
}

// A child with its standard output and error in files and its standard
// input from a pipe (open until closeInput); killed and reaped when the
// object goes, unless it has ended.
class Child {
public:
    Child(std::vector<std::string> argv, const std::vector<std::string>& env, const fs::path& out,
          const fs::path& err, const std::string& input = "")
    {
        std::vector<char*> args, envp;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> envCopy = env;
        for (auto& e : envCopy)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int in[2] = {-1, -1};
        if (::pipe2(in, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // The tests ignore SIGPIPE and SIGHUP; a child starts with defaults.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGHUP);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        if (posix_spawnp(&mPid, args[0], &actions, &attributes, args.data(), envp.data()) != 0)
            mPid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        mInput = in[1];
        if (!input.empty())
            send(input);
    }
    ~Child()
    {
        closeInput();
        if (mPid > 0 && !mStatus) {
            ::kill(mPid, SIGKILL);
            int status = 0;
            ::waitpid(mPid, &status, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void send(const std::string& text)
    {
        if (mInput >= 0)
            (void)!::write(mInput, text.data(), text.size());
    }
    void closeInput()
    {
        if (mInput >= 0)
            ::close(mInput);
        mInput = -1;
    }
    pid_t pid() const { return mPid; }
    void signal(int number) { ::kill(mPid, number); }

    // Waits for the end within `bound`; false when it is still running.
    bool ended(std::chrono::milliseconds bound)
    {
        if (mStatus || mPid <= 0)
            return true;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        do {
            int status = 0;
            if (mPid > 0 && ::waitpid(mPid, &status, WNOHANG) == mPid) {
                mStatus = status;
                return true;
            }
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    int exitCode() const { return mStatus && WIFEXITED(*mStatus) ? WEXITSTATUS(*mStatus) : -1; }

private:
    pid_t mPid = -1;
    int mInput = -1;
    std::optional<int> mStatus;
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end (at most `bound`) with `input` on its standard
// input; its output is kept in `scratch`.
inline RunResult run(std::vector<std::string> argv, const std::vector<std::string>& env,
                     const fs::path& scratch, const std::string& input = "",
                     std::chrono::milliseconds bound = 60s)
{
    fs::create_directories(scratch);
    const fs::path out = scratch / "run.out";
    const fs::path err = scratch / "run.err";
    RunResult result;
    {
        Child child(std::move(argv), env, out, err, input);
        child.closeInput();
        if (child.ended(bound))
            result.exitCode = child.exitCode();
    }
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

// The stand-in server: fake_server.py with its arguments after the mode.
class FakeServer {
public:
    FakeServer(const fs::path& dir, const std::vector<std::string>& modeAndArgs, int port = 0)
        : mLog(dir / "fake_server.log")
    {
        fs::create_directories(dir);
        const fs::path portFile = dir / "fake_server.port";
        fs::remove(portFile);
        std::vector<std::string> argv = {
            "python3",     (sourceTestsDir() / "fake_server.py").string(),
            "--port-file", portFile.string(),
            "--log",       mLog.string(),
            "--port",      std::to_string(port)};
        argv.insert(argv.end(), modeAndArgs.begin(), modeAndArgs.end());
        mChild.emplace(argv, environmentWith({}), dir / "fake_server.out", dir / "fake_server.err");
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!fs::exists(portFile) && std::chrono::steady_clock::now() < deadline
               && !mChild->ended(20ms)) {
        }
        if (fs::exists(portFile))
            mPort = std::atoi(readFile(portFile).c_str());
    }
    int port() const { return mPort; }
    // The request heads received so far, each with its connection number.
    std::vector<std::pair<int, std::string>> requests() const
    {
        std::vector<std::pair<int, std::string>> heads;
        std::ifstream log(mLog);
        for (std::string line; std::getline(log, line);) {
            // {"conn": n, "head": "..."} with JSON escapes of \r \n \" \\ only.
            const int conn = std::atoi(line.c_str() + line.find(':') + 1);
            const size_t start = line.find("\"head\": \"") + 9;
            std::string head;
            for (size_t i = start; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char c = line[++i];
                    head += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
                } else {
                    head += line[i];
                }
            }
            heads.emplace_back(conn, head);
        }
        return heads;
    }

private:
    fs::path mLog;
    std::optional<Child> mChild;
    int mPort = 0;
};

// A bundle of one's own: Products/usr/local/bin with an "ovsrv" (a script
// by default) and an "htdocs" holding currentversion.txt.
inline void makeBundle(const fs::path& root, const std::string& version = "6.0",
                       const std::string& server = "#!/bin/sh\nexit 0\n")
{
    const fs::path bin = root / "Products/usr/local/bin";
    writeFile(bin / "ovsrv", server, fs::perms(0755));
    writeFile(bin / "htdocs/currentversion.txt", version + "\n");
    writeFile(bin / "htdocs/index.html", "<html></html>\n");
    writeFile(bin / "htdocs/js/app.js", "// app\n");
}

// Waits until the file holds `text`, at most `bound`.
inline bool waitForText(const fs::path& path, const std::string& text,
                        std::chrono::milliseconds bound = 30s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (readFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The lines of `text` that begin with `prefix`.
inline std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

inline mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

}  // namespace launchertest
