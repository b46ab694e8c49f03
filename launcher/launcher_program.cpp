/*
 * Turns the command line into one action and its exit status. The commands that work through the
 * delegate build a Launcher, which joins the delegate to the real platform, and let awakeFromNib()
 * run before any other delegate call. Installing and asking for the status do without a delegate:
 * they call the installer and the status client directly. Failures recorded by the delegate or the
 * platform during a command become exit status 1.
 */
#include "launcher/launcher_program.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>

#include <iostream>
#include <span>

#include "launcher/app_delegate.h"
#include "launcher/installation.h"
#include "launcher/launcher_environment.h"
#include "launcher/launcher_menu.h"
#include "launcher/linux_platform.h"
#include "launcher/server_process.h"
#include "launcher/status_client.h"

namespace {

const char* const kUsage =
    "usage: launcher install | start | stop | status | open [firefox|chrome|brave] | quit | menu\n"
    "  install   copy ovsrv and its front end from this bundle into ~/.Orvello\n"
    "  start     install, then start ~/.Orvello/ovsrv in the background\n"
    "  stop      log the server out and stop it\n"
    "  status    say whether the server answers, whether it is logged in, and its reply\n"
    "  open      open the front end in a browser (the default one without a name),\n"
    "            starting the server first when it does not answer\n"
    "  quit      stop the server, as quitting the menu does\n"
    "  menu      the launcher's menu in this terminal\n";

// The delegate on the real system, for one command.
class Launcher {
public:
    // The two objects need each other: the delegate takes the platform when it is built, and the
    // platform gets the delegate's address afterwards, so that terminate() can ask it.
    Launcher()
        : mPlatform(LauncherEnvironment::instance(), launcherResourceDir()),
          mDelegate(mPlatform, LauncherEnvironment::instance())
    {
        mPlatform.setDelegate(&mDelegate);
    }
    AppDelegate& delegate() { return mDelegate; }
    LinuxLauncherPlatform& platform() { return mPlatform; }
    int exitStatus() const { return mDelegate.failed() || mPlatform.errors() ? 1 : 0; }
    // Going through the platform's error() also counts the failure, so exitStatus() gives 1 from
    // then on.
    void fail(const std::string& line) { mPlatform.error("launcher: " + line); }

private:
    // Members are built in the order declared and destroyed in reverse, so the platform has to
    // stand before the delegate that is built on it.
    LinuxLauncherPlatform mPlatform;
    AppDelegate mDelegate;
};

int install()
{
    return installOrvelloFrom(launcherResourceDir(), LauncherEnvironment::instance(), std::cout,
                              std::cerr)
               ? 0
               : 1;
}

// A pid file may outlast its server, so the number read from it is checked against the running
// processes before it is reported. Without HOME there is no data directory to look in, and nothing
// is printed.
void printPidFile()
{
    const LauncherEnvironment& environment = LauncherEnvironment::instance();
    if (!environment.homeSet())
        return;
    LauncherServerProcess server(environment.dataDir());
    if (const auto pid = server.pidFromFile())
        std::cout << server.pidPath() << ": pid " << *pid
                  << (launcherServerAlive(*pid) ? ", a running ovsrv" : ", gone") << std::endl;
}

// Sends a single request and starts nothing. The exit status is 0 when the server answers and 1
// when it does not, so scripts can test it.
int status()
{
    const std::string address = launcherServerAddress();
    const LauncherReply reply =
        launcherRequest(launcherServerPort(), "/getStatus", launcherTimeoutsFor("/getStatus"));
    if (!launcherReplyRunning(reply.body)) {
        // The outcome only chooses the wording here; whether the server runs was decided from the
        // reply's body. Answered can therefore appear in this switch, for a request that went
        // through but brought nothing back.
        std::string why;
        switch (reply.outcome) {
        case LauncherReply::Outcome::Answered: why = "not running (an empty reply)"; break;
        case LauncherReply::Outcome::Refused: why = "not running (connection refused)"; break;
        case LauncherReply::Outcome::TimedOut: why = "does not answer (timed out)"; break;
        case LauncherReply::Outcome::Failed: why = "not running (" + reply.reason + ")"; break;
        }
        std::cout << "ovsrv at " << address << ": " << why << std::endl;
        printPidFile();
        return 1;
    }
    std::cout << "ovsrv at " << address << ": running" << std::endl;
    std::cout << "logged in: " << (launcherReplyLoggedIn(reply.body) ? "yes" : "no") << std::endl;
    std::cout << "reply: " << launcherReplyLine(reply.body) << std::endl;
    printPidFile();
    return 0;
}

int start()
{
    Launcher launcher;
    AppDelegate& delegate = launcher.delegate();
    delegate.awakeFromNib();
    const std::string address = launcherServerAddress();
    // rfind with position 0 can match only at the very start: a reply beginning with "Version="
    // gives 0, while one that holds the same text further on gives npos and is refused.
    if (delegate.isServerRunning()) {
        // Ours answers with its status line; anything else is another program.
        if (delegate.lastStatusReply().rfind("Version=", 0) != 0) {
            launcher.fail("start: another program answers on " + address + ": "
                          + launcherReplyLine(delegate.lastStatusReply()));
            return 1;
        }
        std::cout << "ovsrv already runs at " << address << std::endl;
        return launcher.exitStatus();
    }
    delegate.startServer();
    // The server is asked again after the start, so the line with the pid is printed only when it
    // really answers. Otherwise the exit status depends on the errors recorded on the way.
    if (delegate.isServerRunning())
        std::cout << "ovsrv runs at " << address << " (pid " << launcher.platform().serverPid()
                  << ")" << std::endl;
    return launcher.exitStatus();
}

int stop()
{
    Launcher launcher;
    launcher.delegate().awakeFromNib();
    launcher.delegate().stopServer();
    // The closing line is printed only when neither the delegate nor the platform recorded a
    // failure.
    if (launcher.exitStatus() == 0)
        std::cout << "Nothing answers on " << launcherServerAddress() << " now." << std::endl;
    return launcher.exitStatus();
}

int open(const std::string& browser)
{
    Launcher launcher;
    AppDelegate& delegate = launcher.delegate();
    const LauncherEnvironment& environment = LauncherEnvironment::instance();
    delegate.awakeFromNib();
    // Both "open" alone and "open" with an empty argument arrive here.
    if (browser.empty()) {
        delegate.launchInDefaultBrowser();
        return launcher.exitStatus();
    }
    // One row per browser: the word typed, the name for messages, whether it was found, the
    // delegate's method that opens it, and the programs searched for. A further browser needs a
    // row here and the matching members elsewhere.
    struct Choice {
        const char* name;
        const char* title;
        bool present;
        void (AppDelegate::*launch)();
        std::span<const char* const> programs;
    };
    const Choice choices[] = {
        {"firefox", "Firefox", environment.hasFirefox(), &AppDelegate::launchInFirefox,
         kFirefoxPrograms},
        {"chrome", "Chrome", environment.hasChrome(), &AppDelegate::launchInChrome,
         kChromePrograms},
        {"brave", "Brave", environment.hasBrave(), &AppDelegate::launchInBrave, kBravePrograms},
    };
    // For "chrome" the first row is passed over and the second decides. If no program was found,
    // the message lists "google-chrome-stable, google-chrome, chromium", with the comma put before
    // each name but the first.
    for (const Choice& choice : choices) {
        if (browser != choice.name)
            continue;
        if (!choice.present) {
            std::string names;
            for (const char* program : choice.programs)
                names += std::string(names.empty() ? "" : ", ") + program;
            launcher.fail(std::string("open: no ") + choice.title + " found (looked for " + names
                          + " on PATH)");
            return 1;
        }
        (delegate.*choice.launch)();
        return launcher.exitStatus();
    }
    // Reached only when the word matched no row, which counts as a usage error.
    std::cerr << kUsage;
    return 2;
}

int quit()
{
    Launcher launcher;
    launcher.delegate().awakeFromNib();
    launcher.delegate().quit_application();
    return launcher.exitStatus();
}

int menu()
{
    // awakeFromNib() is not called here because launcherRunMenu() calls it itself, after blocking
    // the signals.
    Launcher launcher;
    launcherRunMenu(launcher.delegate(), launcher.platform());
    return launcher.exitStatus();
}

// A closed standard descriptor would be taken by the next file, socket or
// signal descriptor opened: give each one that is closed /dev/null.
void openStandardDescriptors()
{
    // open() returns the lowest free descriptor, so going upwards fills each gap with its own
    // number: with 0 and 2 closed, the first open gives 0 and the second gives 2. No O_CLOEXEC is
    // set, so programs started later inherit them.
    for (int fd = 0; fd < 3; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0)
                return;
}

}  // namespace

int launcherMain(int argc, char** argv)
{
    // Has to come before anything that opens a descriptor, or that descriptor could land on 0, 1
    // or 2 and receive the launcher's output.
    openStandardDescriptors();
    // A server that closes early must not end the launcher.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string command = argc >= 2 ? argv[1] : "";
    // These commands take no argument: "status now" has an argc of 3, passes this block and ends
    // at the usage text. Only "open" accepts one more word.
    if (argc == 2) {
        if (command == "install")
            return install();
        if (command == "status")
            return status();
        if (command == "start")
            return start();
        if (command == "stop")
            return stop();
        if (command == "quit")
            return quit();
        if (command == "menu")
            return menu();
    }
    if (command == "open" && argc <= 3)
        return open(argc == 3 ? argv[2] : "");
    std::cerr << kUsage;
    return 2;
}
