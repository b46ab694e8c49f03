/*
 * Shows the delegate's items and carries out the choices typed, until the platform reports
 * termination, the input ends or a stop signal comes. The stop signals are blocked and arrive on a
 * descriptor that is polled together with standard input, so they are handled between choices and
 * not in the middle of one. MenuInput turns both sources into one result per call, and the loop
 * maps that to a choice, the quit path or the termination path.
 */
#include "launcher/launcher_menu.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iostream>
#include <string>

#include "launcher/app_delegate.h"
#include "launcher/linux_platform.h"

namespace {

// A choice longer than this is no choice: it is dropped, not kept growing.
constexpr size_t kLongestLine = 4096;

enum class Input { line, end, signal };

// Bytes read past the first newline stay in mBuffer for later calls, so one object has to serve
// the whole run.
class MenuInput {
public:
    explicit MenuInput(int signals)
        : mSignals(signals)
    {
    }

    // The next line of standard input, unless a signal or the end of the
    // input comes first. A signal wins over lines already read.
    Input next(std::string& line)
    {
        for (;;) {
            const size_t end = mBuffer.find('\n');
            // With a whole line buffered, only the signal descriptor is polled, with timeout 0: a
            // pending signal is noticed, and otherwise the line is handed out without waiting.
            // With no line buffered, both are polled without a time limit.
            pollfd fds[2] = {{mSignals, POLLIN, 0}, {0, POLLIN, 0}};
            const int ready =
                ::poll(fds, end == std::string::npos ? 2 : 1, end == std::string::npos ? -1 : 0);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                // Reading takes the signal off the descriptor. Which one it was does not matter,
                // since the three are treated alike.
                signalfd_siginfo info{};
                (void)!::read(mSignals, &info, sizeof info);
                return Input::signal;
            }
            if (end != std::string::npos) {
                line = mBuffer.substr(0, end);
                mBuffer.erase(0, end + 1);
                return Input::line;
            }
            if (ready < 0)
                return Input::end;
            if (fds[1].revents & POLLNVAL)
                return Input::end;  // no standard input at all
            if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // A read may bring part of a line or several lines: "1\n4\nq" gives "1" now and "4" on
            // the next call, while "q" waits for its newline or the end of the input.
            char chunk[1024];
            const ssize_t got = ::read(0, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            // A last line without a newline still counts: "q" followed by the end of the input is
            // returned as a line, and the next call reports the end. A read error is treated like
            // the end.
            if (got <= 0) {
                if (mBuffer.empty())
                    return Input::end;
                line = std::move(mBuffer);
                mBuffer.clear();
                return Input::line;
            }
            mBuffer.append(chunk, static_cast<size_t>(got));
            // Four full reads make 4096 bytes and are kept; a fifth that still brings no newline
            // empties the buffer.
            if (mBuffer.size() > kLongestLine && mBuffer.find('\n') == std::string::npos)
                mBuffer.clear();
        }
    }

private:
    int mSignals;
    std::string mBuffer;
};

void show(const AppDelegate& delegate)
{
    std::cout << "\nOrvello launcher\n";
    const auto& items = delegate.menu();
    // Separators use up a number without showing it, so the numbers printed may have gaps but
    // always equal the position plus one, which positionOf() relies on.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].separator()) {
            std::cout << "     ----\n";
            continue;
        }
        std::cout << "  " << i + 1 << "  " << items[i].title;
        if (!items[i].keyEquivalent.empty())
            std::cout << "  [" << items[i].keyEquivalent << "]";
        if (!items[i].enabled())
            std::cout << "  (disabled)";
        std::cout << "\n";
    }
    std::cout << "Choose an item: " << std::flush;
}

std::string trimmed(const std::string& text)
{
    // The "\r" lets lines ending in CR LF work: " q\r" becomes "q".
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool sameLetters(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x))
                      == std::toupper(static_cast<unsigned char>(y));
           });
}

// The menu position (0-based) a choice names: an item's number or its key
// equivalent; the item count when it names none.
size_t positionOf(const std::string& choice, const AppDelegate& delegate)
{
    // Numbers are compared as text, so "3" names position 2 but "03" names nothing. Without the
    // test for an empty key equivalent, a blank line would choose the first item that has no key.
    const auto& items = delegate.menu();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].separator())
            continue;
        if (choice == std::to_string(i + 1)
            || (!items[i].keyEquivalent.empty() && sameLetters(choice, items[i].keyEquivalent)))
            return i;
    }
    return items.size();
}

}  // namespace

void launcherRunMenu(AppDelegate& delegate, LinuxLauncherPlatform& platform)
{
    // The signals have to be blocked before they can be read from the descriptor; otherwise their
    // default action would end the process.
    sigset_t stops;
    sigemptyset(&stops);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, number);
    ::sigprocmask(SIG_BLOCK, &stops, nullptr);
    const int signals = ::signalfd(-1, &stops, SFD_CLOEXEC);
    MenuInput input(signals);

    delegate.awakeFromNib();
    while (!platform.terminated()) {
        // Children that ended since the last choice are collected before the menu waits again.
        platform.reapChildren();
        delegate.menuNeedsUpdate();
        show(delegate);
        std::string line;
        const Input got = input.next(line);
        // This path does not go through platform.terminate(), so the loop is left by the break and
        // not by the terminated flag.
        if (got == Input::signal) {
            std::cout << std::endl;
            delegate.applicationShouldTerminate();
            break;
        }
        // The break is needed whatever quit_application() does: at the end of the input the next
        // read would report the end again at once.
        if (got == Input::end) {
            std::cout << std::endl;
            delegate.quit_application();
            break;
        }
        const std::string choice = trimmed(line);
        const size_t position = positionOf(choice, delegate);
        // The item count stands for "no such item", so it has to be ruled out before the position
        // is used as an index.
        if (position >= delegate.menu().size())
            std::cout << "Choose an item's number (1-9), or Q." << std::endl;
        else if (!delegate.choose(position))
            std::cout << "\"" << delegate.menu()[position].title << "\" is disabled." << std::endl;
    }
    if (signals >= 0)
        ::close(signals);
}
