#include "launcher/launcher_program.h"

#include <cstdio>
#include <iostream>

#include "launcher/installation.h"
#include "launcher/launcher_environment.h"
#include "launcher/status_client.h"

namespace {

constexpr size_t kShownReply = 200;

const char* const kUsage =
    "usage: launcher install | status\n"
    "  install   copy ovsrv and its front end from this bundle into ~/.Orvello\n"
    "  status    say whether the server answers, whether it is logged in, and its reply\n";

int install()
{
    return installOrvelloFrom(launcherResourceDir(), LauncherEnvironment::instance(), std::cout,
                              std::cerr)
               ? 0
               : 1;
}

int status()
{
    const std::string address = launcherServerAddress();
    const LauncherReply reply =
        launcherRequest(launcherServerPort(), "/getStatus", launcherTimeoutsFor("/getStatus"));
    if (!launcherReplyRunning(reply.body)) {
        std::string why;
        switch (reply.outcome) {
        case LauncherReply::Outcome::Answered: why = "not running (an empty reply)"; break;
        case LauncherReply::Outcome::Refused: why = "not running (connection refused)"; break;
        case LauncherReply::Outcome::TimedOut: why = "does not answer (timed out)"; break;
        case LauncherReply::Outcome::Failed: why = "not running (" + reply.reason + ")"; break;
        }
        std::cout << "ovsrv at " << address << ": " << why << std::endl;
        return 1;
    }
    std::cout << "ovsrv at " << address << ": running" << std::endl;
    std::cout << "logged in: " << (launcherReplyLoggedIn(reply.body) ? "yes" : "no") << std::endl;
    std::cout << "reply: " << launcherReplyLine(reply.body) << std::endl;
    return 0;
}

}  // namespace

std::string launcherReplyLine(const std::string& body)
{
    std::string line = body.substr(0, body.find_first_of("\r\n"));
    const bool cut = line.size() > kShownReply;
    if (cut)
        line.resize(kShownReply);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return cut ? line + "..." : line;
}

int launcherMain(int argc, char** argv)
{
    const std::string command = argc == 2 ? argv[1] : "";
    if (command == "install")
        return install();
    if (command == "status")
        return status();
    std::cerr << kUsage;
    return 2;
}
