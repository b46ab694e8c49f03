#pragma once
// The operations the launcher's controller needs of the system, so that
// the controller runs the same against the real system (the program) and
// against fakes (tests). All are called on the launcher's one thread.
#include <chrono>
#include <optional>
#include <string>

class LauncherPlatform {
public:
    virtual ~LauncherPlatform() = default;

    // One GET to the server: the reply body, "" when it failed.
    virtual std::string httpGet(const std::string& path) = 0;
    // The installation from the launcher's bundle; its console lines and
    // its error line are told here. False when it failed.
    virtual bool install() = 0;
    // Starts `program` as the server in the background; false with the
    // reason in `error`.
    virtual bool spawnServer(const std::string& program, std::string& error) = 0;
    // The started server's process id (0: none started).
    virtual long serverPid() = 0;
    // When the started server has ended: how (reaped now), with the last
    // lines of its output; nothing while it runs or when none was started.
    virtual std::optional<std::string> serverEnded() = 0;
    // After a stop: reaps what ended and removes the pid file of a server
    // that is gone.
    virtual void afterStop() = 0;
    // Opens `url` with the browser program `program`, detached, or with the
    // desktop's default browser when `program` is empty. False with the
    // reason in `error`.
    virtual bool openUrl(const std::string& program, const std::string& url,
                         std::string& error) = 0;
    virtual void pause(std::chrono::milliseconds duration) = 0;
    // The log of fixed texts, and the error lines (each one line).
    virtual void log(const std::string& text) = 0;
    virtual void error(const std::string& line) = 0;
    // Asks the application to end: it asks the delegate
    // (applicationShouldTerminate) and ends once that has answered.
    virtual void terminate() = 0;
};
