#pragma once
// A request object on one end of a socketpair, and a raw client on the
// other that reads replies (status line, head, body) and the end of stream.
// `start()` runs the object on its own thread as the connection thread
// would; without it, tests call the object's members directly.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "foundation/conversions.h"
#include "web/handler.h"

namespace webtest {

struct Reply {
    bool complete = false;  // a whole head and its declared body arrived
    int status = 0;
    std::string reason;
    std::string head;  // everything up to and including the blank line
    std::string body;

    std::string raw() const { return head + body; }
    bool hasHeader(const std::string& line) const
    {
        return head.find("\r\n" + line + "\r\n") != std::string::npos;
    }
};

class Connection {
public:
    Connection()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        mClient = fds[1];
        handler = std::make_unique<OVHandler>(fds[0]);
    }
    ~Connection()
    {
        if (mThread.joinable()) {
            ::shutdown(mClient, SHUT_RDWR);
            mThread.join();
        }
        ::close(mClient);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Serves on a thread; the server end closes when run returns, as the
    // connection thread's delete would close it.
    void start()
    {
        mThread = std::thread([this] {
            handler->run();
            handler->closeSocket(true);
            mDone = true;
        });
    }
    // Waits for run to return; false when it is still running after `bound`.
    bool finished(std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!mDone && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (mDone && mThread.joinable())
            mThread.join();
        return mDone;
    }

    void send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(mClient, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }
    void shutdownWrite() { ::shutdown(mClient, SHUT_WR); }

    // Whether a byte (or the end of stream) arrives within `ms`.
    bool readable(int ms)
    {
        pollfd p{mClient, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    // One reply, waiting up to `ms` for each piece.
    Reply reply(int ms = 5000)
    {
        Reply out;
        size_t blank;
        while ((blank = mPending.find("\r\n\r\n")) == std::string::npos)
            if (!fill(ms))
                return out;
        out.head = mPending.substr(0, blank + 4);
        mPending.erase(0, blank + 4);
        const size_t space = out.head.find(' ');
        out.status = AsInt(out.head.substr(space + 1, 3));
        out.reason = out.head.substr(space + 5, out.head.find("\r\n") - space - 5);
        const size_t length = out.head.find("Content-Length: ");
        const size_t bodyLength = length == std::string::npos
                                      ? 0
                                      : static_cast<size_t>(AsLong(out.head.substr(length + 16)));
        while (mPending.size() < bodyLength)
            if (!fill(ms))
                return out;
        out.body = mPending.substr(0, bodyLength);
        mPending.erase(0, bodyLength);
        out.complete = true;
        return out;
    }

    // Whether the server end closed with no further byte within `ms`.
    bool closedWithoutMore(int ms = 5000)
    {
        if (!mPending.empty())
            return false;
        if (!readable(ms))
            return false;
        char byte;
        return ::recv(mClient, &byte, 1, 0) == 0;
    }

    std::unique_ptr<OVHandler> handler;

private:
    bool fill(int ms)
    {
        if (!readable(ms))
            return false;
        char buffer[65536];
        const ssize_t n = ::recv(mClient, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        mPending.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int mClient = -1;
    std::string mPending;
    std::thread mThread;
    std::atomic<bool> mDone{false};
};

// The body of a request object's own error reply.
inline std::string errorBody(int code, const std::string& text)
{
    return "<OVR><ErrorCode>" + std::to_string(code) + "</ErrorCode><ErrorText>" + text
           + "</ErrorText></OVR>";
}

}  // namespace webtest
