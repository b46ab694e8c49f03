#pragma once
// The server as the launcher's background process: started from the data
// directory in a session of its own, its output in "ovsrv.out" and its
// process id in "ovsrv.pid" there (both 0600). The pid file serves the
// status and the messages only: no process is ever signalled through it.
#include <sys/types.h>

#include <optional>
#include <string>

class LauncherServerProcess {
public:
    explicit LauncherServerProcess(std::string dataDir);
    LauncherServerProcess(const LauncherServerProcess&) = delete;
    LauncherServerProcess& operator=(const LauncherServerProcess&) = delete;

    std::string outputPath() const { return mDataDir + "/ovsrv.out"; }
    std::string pidPath() const { return mDataDir + "/ovsrv.pid"; }

    // Starts `program` with no arguments, the launcher's environment and
    // working directory, standard input from /dev/null and its output into
    // ovsrv.out (emptied); writes the pid file. False with the reason in
    // `error`; a pid file that cannot be written is told there too, with
    // the server started (true).
    bool start(const std::string& program, std::string& error);
    pid_t pid() const { return mPid; }

    // Reaps the started server when it has ended and says how, with the last
    // lines of its output; nothing while it runs or when none was started.
    std::optional<std::string> ended();

    // The process id the pid file names, when it holds one.
    std::optional<pid_t> pidFromFile() const;
    // Removes the pid file when the process it names is gone; true when
    // there is none left.
    bool removePidFileIfGone();

    // The last `count` lines of ovsrv.out, safe to print.
    std::string outputTail(size_t count) const;

private:
    std::string mDataDir;
    pid_t mPid = 0;
    std::optional<std::string> mEnd;
};

// A live process (not a zombie) whose command is "ovsrv".
bool launcherServerAlive(pid_t pid);

// The spawn attributes every child of the launcher gets: a session of its
// own and the default signal dispositions and mask (the launcher blocks or
// ignores some). Returns 0 or an errno value.
int launcherSpawn(pid_t* pid, const std::string& program, char* const argv[], int stdinFd,
                  int stdoutFd, int stderrFd);
