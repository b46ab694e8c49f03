#pragma once
// The launcher's platform on Linux: the status client, the installation
// from the executable's directory, the server as a background process with
// a pid file, browsers started detached (xdg-open for the default one), and
// standard error for the log and the error lines.
#include <sys/types.h>

#include <vector>

#include "launcher/launcher_platform.h"
#include "launcher/server_process.h"

class AppDelegate;
class LauncherEnvironment;

class LinuxLauncherPlatform : public LauncherPlatform {
public:
    LinuxLauncherPlatform(const LauncherEnvironment& environment, std::string resourceDir);

    // The delegate that termination requests go to.
    void setDelegate(AppDelegate* delegate) { mDelegate = delegate; }

    std::string httpGet(const std::string& path) override;
    bool install() override;
    bool spawnServer(const std::string& program, std::string& error) override;
    long serverPid() override { return mServer.pid(); }
    std::optional<std::string> serverEnded() override { return mServer.ended(); }
    void afterStop() override;
    bool openUrl(const std::string& program, const std::string& url, std::string& error) override;
    void pause(std::chrono::milliseconds duration) override;
    void log(const std::string& text) override;
    void error(const std::string& line) override;
    void terminate() override;

    // Reaps the children that ended (the server keeps its end for
    // serverEnded).
    void reapChildren();
    bool terminated() const { return mTerminated; }
    // Error lines told by the platform itself (not through the delegate).
    int errors() const { return mErrors; }
    LauncherServerProcess& server() { return mServer; }

private:
    const LauncherEnvironment& mEnvironment;
    std::string mResourceDir;
    LauncherServerProcess mServer;
    std::vector<pid_t> mBrowsers;
    AppDelegate* mDelegate = nullptr;
    bool mTerminated = false;
    int mErrors = 0;
};
