// The hand-off to the base thread under load and while connections or the
// process stop: replies keep hand-over order, and a request object lives
// until the base thread has set its done flag.
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "tests/web/login_fixture.h"

using logintest::get;
using logintest::post;
using webtest::Connection;
using webtest::Reply;

namespace {

// A command that holds the base thread until released.
class BaseThreadHold {
public:
    BaseThreadHold()
    {
        mHandOff.command = [this] {
            mRunning.store(true);
            while (!mRelease.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
    }
    ~BaseThreadHold() { release(); }

    bool start()
    {
        if (!gApp.handToBaseThread(&mHandOff))
            return false;
        for (int i = 0; i < 2500 && !mRunning.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return mRunning.load();
    }
    void release()
    {
        mRelease.store(true);
        mHandOff.waitDone();
    }

private:
    OVBaseHandOff mHandOff;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mRelease{false};
};

}  // namespace

TEST_F(LoginCommandsTest, HandedOverRequestsAreAnsweredInHandOverOrder)
{
    gVerboseInd.store(true);
    constexpr int kConnections = 60;
    BaseThreadHold hold;
    ASSERT_TRUE(hold.start());
    std::vector<std::unique_ptr<Connection>> connections;
    for (int i = 0; i < kConnections; ++i) {
        connections.push_back(std::make_unique<Connection>());
        connections.back()->handler->setClientIPAddress("10.0.0." + std::to_string(i));
        connections.back()->start();
        connections.back()->send(post("/login", "Password=x&SecureCode="));
        // Hand-over order is the order the requests reach the ring: the
        // next is sent once this one is in (a fixed pause is not enough on
        // a loaded machine). Past the ring's size they wait for a slot.
        const std::size_t queued =
            std::min<std::size_t>(static_cast<std::size_t>(i) + 1, OVApp::kBaseRingSlots);
        for (int tries = 0; tries < 1000 && gApp.mBaseRing.size() < queued; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(gApp.mBaseRing.size(), queued) << "connection " << i << " never handed over";
    }
    hold.release();
    for (int i = 0; i < kConnections; ++i) {
        const Reply reply = connections[static_cast<size_t>(i)]->reply(20000);
        ASSERT_TRUE(reply.complete) << "connection " << i;
        EXPECT_EQ(reply.status, 400);
    }
    // The audit lines are written by the base thread in the order it ran
    // the requests. The ring holds 50: those queued before it filled keep
    // their order; the later ones were waiting for a slot and may race.
    // Each line follows its reply: wait for the last ones.
    std::string text;
    for (int tries = 0; tries < 250; ++tries) {
        text = audit();
        int lines = 0;
        for (size_t at = text.find("client is 10.0.0."); at != std::string::npos;
             at = text.find("client is 10.0.0.", at + 1))
            ++lines;
        if (lines >= kConnections)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    size_t at = 0;
    for (int i = 0; i < 49; ++i) {
        const size_t found = text.find("client is 10.0.0." + std::to_string(i) + "\n", at);
        ASSERT_NE(found, std::string::npos) << "connection " << i << " out of order";
        at = found;
    }
    for (int i = 49; i < kConnections; ++i)
        EXPECT_NE(text.find("client is 10.0.0." + std::to_string(i) + "\n"), std::string::npos);
}

TEST_F(LoginCommandsTest, ClosedClientKeepsItsObjectUntilItsLogoffIsDone)
{
    ASSERT_EQ(exchange.count("login", "requests"), 0);
    ASSERT_NE(gApp.login(exchange.user(), exchange.password(), "", "uk").find("loggedin"),
              std::string::npos);
    BaseThreadHold hold;
    ASSERT_TRUE(hold.start());
    auto connection = std::make_unique<Connection>();
    connection->start();
    connection->send(get("/logoff"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    connection->shutdownWrite();  // the client goes away while its logoff waits
    EXPECT_FALSE(connection->finished(std::chrono::milliseconds(2500)))
        << "run returned before the base thread was done";
    hold.release();
    EXPECT_TRUE(connection->finished(std::chrono::milliseconds(20000)));
    EXPECT_EQ(gApp.isLoggedIn(), "false");
}

TEST_F(LoginCommandsTest, ClearedRunFlagEndsTheWaitOnlyThroughTheDoneFlag)
{
    BaseThreadHold hold;
    ASSERT_TRUE(hold.start());
    auto connection = std::make_unique<Connection>();
    connection->start();
    connection->send(post("/login", "Password=x&SecureCode="));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    gIsRunningInd.store(0);
    EXPECT_FALSE(connection->finished(std::chrono::milliseconds(1000)));
    hold.release();  // the loop stops and marks the pending login done unrun
    EXPECT_TRUE(connection->finished(std::chrono::milliseconds(5000)));
    stopBaseThread();
}
