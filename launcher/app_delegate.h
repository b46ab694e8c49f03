#pragma once
// The launcher's controller: its menu of nine items as data, the rule that
// enables start or stop, and the start, stop, launch, quit and termination
// sequences. Single-threaded: every operation runs on the caller's thread
// and blocks it (a stop takes at least 3 s, a quit 4 s). Failures are told
// through the platform's error lines and counted (failed()).
#include <string>
#include <vector>

class LauncherEnvironment;
class LauncherPlatform;

// The server still has to be stopped when the launcher ends; cleared at the
// first quit or termination request, so that the stop runs once.
extern bool stopServerOnExit;

class AppDelegate {
public:
    enum class Action {
        none,
        launchInSafari,
        launchInFirefox,
        launchInChrome,
        launchInBrave,
        stopServer,
        startServer,
        quitApplication
    };
    struct MenuItem {
        std::string title;  // "" for a separator
        Action action = Action::none;
        std::string keyEquivalent;
        bool separator() const { return title.empty(); }
        bool enabled() const { return action != Action::none; }
    };
    enum class TerminateReply { terminateNow };

    AppDelegate(LauncherPlatform& platform, const LauncherEnvironment& environment);
    ~AppDelegate();  // nothing to remove: there is no status-bar item
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Builds the menu (launch items of absent browsers without action for
    // the whole run), then refreshes the status and the enabling.
    void awakeFromNib();
    void launchInSafari();
    void launchInFirefox();
    void launchInChrome();
    void launchInBrave();
    // The desktop's default browser (`open` without a browser's name).
    void launchInDefaultBrowser();
    void startServer();
    void stopServer();
    void quit_application();
    void updateMenuStatus();
    void getServerStatus();
    void menuNeedsUpdate();
    TerminateReply applicationShouldTerminate();
    bool installOrvello();

    // Runs an item's action; false when the item has none (disabled).
    bool choose(size_t position);

    const std::vector<MenuItem>& menu() const { return mMenu; }
    bool isServerRunning() const { return mIsServerRunning; }
    // The body of the last status refresh.
    const std::string& lastStatusReply() const { return mLastStatus; }
    // The number of failures told so far.
    int failed() const { return mFailures; }

    // Menu positions (0-based) of the items the enabling rule moves.
    static constexpr size_t kStopItem = 5;
    static constexpr size_t kStartItem = 6;

private:
    void launch(const char* logText, const std::string& program);
    void fail(const std::string& line);

    LauncherPlatform& mPlatform;
    const LauncherEnvironment& mEnvironment;
    std::vector<MenuItem> mMenu;
    bool mIsServerRunning = false;
    std::string mLastStatus;
    int mFailures = 0;
};
