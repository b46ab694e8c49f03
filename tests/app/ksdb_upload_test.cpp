// The analytics upload against a small local HTTP service.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ksdb.h"
#include "platform/documents.h"
#include "tests/app/raw_sqlite.h"
#include "tests/support/temp_home.h"

namespace {

// Answers every request on 127.0.0.1 with one fixed status and JSON body,
// one request per connection, and keeps the request bodies.
class AnalyticsService {
public:
    explicit AnalyticsService(std::string reply, std::string status = "200 OK")
        : mReply(std::move(reply)),
          mStatus(std::move(status))
    {
        mListener = socket(AF_INET, SOCK_STREAM, 0);
        // The port is left at zero, so the system picks a free one and getsockname() reads it back
        // for url(). Tests running side by side therefore don't fight over a port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(mListener, 8);
        socklen_t length = sizeof address;
        getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        // Started last, since serve() uses the listener and the members set up before it.
        mThread = std::thread([this] { serve(); });
    }
    // Joins before closing, so the thread never polls a descriptor that is already closed. When
    // idle it sees the flag within one poll, about 50 ms.
    ~AnalyticsService()
    {
        mStop = true;
        mThread.join();
        close(mListener);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(mPort) + "/"; }
    // Returns a copy made under the lock, because the service thread may still be adding requests.
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mRequests;
    }

private:
    void serve()
    {
        while (!mStop) {
            pollfd p{mListener, POLLIN, 0};
            // The short timeout lets the loop look at mStop when no client comes; a bare accept()
            // would block and the destructor would wait for ever.
            if (poll(&p, 1, 50) != 1)
                continue;
            const int fd = accept(mListener, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::string request = readRequest(fd);
            {
                // Stored before the answer goes out, so a client that has its reply can count on
                // finding its request in requests().
                std::lock_guard<std::mutex> hold(mLock);
                mRequests.push_back(request);
            }
            const std::string answer =
                "HTTP/1.1 " + mStatus + "\r\nContent-Type: application/json\r\nContent-Length: "
                + std::to_string(mReply.size()) + "\r\nConnection: close\r\n\r\n" + mReply;
            // If the client has hung up, MSG_NOSIGNAL turns the SIGPIPE that would end the test
            // process into a plain error.
            send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(fd);
        }
    }

    // Reads until the blank line after the headers and the whole body have arrived, since one
    // recv() may bring only part of them. After two seconds of silence, a closed connection or an
    // error, it returns what it has.
    static std::string readRequest(int fd)
    {
        std::string text;
        char buffer[4096];
        for (;;) {
            const size_t end = text.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t at = text.find("Content-Length: ");
                // 16 is the length of "Content-Length: ", so the number starts right there. With
                // the blank line found at offset 100 and a length of 30, the request is complete
                // at 134 bytes. No such header counts as no body.
                const size_t body =
                    at == std::string::npos ? 0 : std::strtoul(text.c_str() + at + 16, nullptr, 10);
                if (text.size() >= end + 4 + body)
                    return text;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 2000) != 1)
                return text;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return text;
            text.append(buffer, static_cast<size_t>(n));
        }
    }

    std::string mReply;
    std::string mStatus;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::mutex mLock;
    std::vector<std::string> mRequests;
    std::thread mThread;
};

class AnalyticsUpload : public ::testing::Test {
protected:
    // Leaves two records queued for product 3, version 1.2. Their values all differ, so a field
    // sent under the wrong name would show in the request.
    void SetUp() override
    {
        ASSERT_FALSE(pelkDocumentsDirectory().empty());
        KSDB db;
        db.setProductVersion(3, 1, 2);
        db.initAnalytics();
        db.pushAnalytics(11, 12, 13, 14, 15, 16);
        db.pushAnalytics(21, 22, 23, 24, 25, 26);
    }
    // Counts the rows in the file itself, as text, and so doesn't depend on what KSDB believes.
    std::string queued() const
    {
        return raw::one(home.file("Documents/Orvello.db"), "SELECT count(*) FROM Analytics");
    }

    TempHome home;
};

TEST_F(AnalyticsUpload, RecordsTheServiceTookAreDeleted)
{
    AnalyticsService service(R"({"result":{"status":"ok"}})");
    KSDB::setBaseUrl(service.url());
    KSDB db;
    EXPECT_TRUE(db.syncAnalytics());
    EXPECT_EQ(queued(), "0");
    const auto requests = service.requests();
    // One request goes out per record, so two records make two.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("POST /add/analytics ", 0), 0u) << requests[0];
    for (const char* field : {"product=3", "version_major=1", "version_minor=2", "a_id=11",
                              "s_id=12", "d=13", "tc=14", "st_id=15", "tec=16", "ts="})
        EXPECT_NE(requests[0].find(field), std::string::npos) << field;
}

TEST_F(AnalyticsUpload, RecordsTheServiceRefusedStayQueued)
{
    struct Case {
        const char* status;
        const char* reply;
    };
    // Only a result object whose status is "ok", sent with a good HTTP status, counts as taken.
    // The others have the wrong value, the wrong shape, the wrong place or no JSON at all.
    const Case cases[] = {
        {"200 OK", R"({"result":{"status":"error"}})"},
        {"200 OK", R"({"result":"ok"})"},
        {"200 OK", R"({"status":"ok"})"},
        {"200 OK", "not json"},
        {"500 Internal Server Error",
         R"({"result":{"status":"ok"}})"},  // failed, whatever the body says
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.reply);
        AnalyticsService service(c.reply, c.status);
        KSDB::setBaseUrl(service.url());
        EXPECT_FALSE(KSDB().syncAnalytics());
        // The count stays at two from case to case, so each one tries the same two records again.
        EXPECT_EQ(queued(), "2");
    }
}

TEST_F(AnalyticsUpload, AnUnreachableServiceKeepsTheQueue)
{
    // Relies on nothing listening on port 1 of the local machine, so the connection itself fails
    // and no reply is ever read.
    KSDB::setBaseUrl("http://127.0.0.1:1/");
    EXPECT_FALSE(KSDB().syncAnalytics());
    EXPECT_EQ(queued(), "2");
}

}  // namespace
