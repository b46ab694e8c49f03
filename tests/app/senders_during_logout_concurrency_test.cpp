// Sender runs started while a logout is under way return without touching
// their rings. When the exchange keeps the session, the requests they left
// queued are still sent, each once.
#include <chrono>
#include <memory>
#include <thread>

#include "trading/order_senders.h"
#include "trading/sender_runs.h"
#include "trading/sender_starter.h"
#include "trading/store_locks.h"
#include "tests/app/login_fixture.h"
#include "tests/exchange/short_timeouts.h"
#include "tests/trading/order_fake.h"

using namespace workers_test;
using login_test::element;

namespace {

bool heldNow(TestExchange& exchange, const std::string& operation)
{
    const std::string state = exchange.faults("");
    const size_t held = state.find("\"held\"");
    return held != std::string::npos
           && state.find("\"" + operation + "\": ", held) != std::string::npos;
}

}  // namespace

class SendersDuringLogout : public LoginTest {
protected:
    void TearDown() override
    {
        order_fake::OrderFake::uninstall();
        LoginTest::TearDown();
    }
};

TEST_F(SendersDuringLogout, RequestsQueuedDuringALogoutTheExchangeRefusedAreSent)
{
    ASSERT_EQ(element(login(), "loginStatus"), "loggedin");
    order_fake::OrderFake& fake = order_fake::OrderFake::install();
    ovInstallOrderSenders();
    setSenderStarter(nullptr);
    exchange.faults(R"({"op":"logout","kind":"hold"})");
    // The held logout ends at its time-out, shortened from the identity
    // call's 10 s: the steps below take milliseconds.
    ShortTimeouts wait(4);
    std::string reply;
    std::thread logout([&] { reply = gApp.logout(); });
    ASSERT_TRUE(waitFor([&] { return heldNow(exchange, "logout"); }));

    // A placement queued meanwhile, as the tick queues it.
    pelkMarket* market = pelkBetfairNg::instance()->marketFind("test", 4601, 1, true);
    ASSERT_NE(market, nullptr);
    market->runners["11-0"].set_selectionId("11-0");
    auto tool = std::make_shared<pelkBetTools>();
    tool->mSelectionId = "11-0";
    tool->mMarketId = market->marketId;
    tool->mExchangeId = market->exchangeId;
    tool->mPrice = 3.0;
    tool->mStake = 10;
    tool->mPlacePending = true;
    tool->mPlaceRequested = 1;
    market->addTool(tool);
    {
        OVStoreLocks locks(*market);
        tool->placeBet();
    }
    market->unlock();
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));  // its run left it queued

    logout.join();
    exchange.release();
    ASSERT_NE(element(reply, "ErrorCode"), "0");
    ASSERT_EQ(gApp.isLoggedIn(), "true");  // the session stands
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(fake.timesSent(order_fake::Call::place, tool->mToolId), 1);
    EXPECT_TRUE(gApp.mPlaceRing.isEmpty());
    EXPECT_FALSE(tool->mPlacePending);  // answered
    market = pelkBetfairNg::instance()->marketFind("test", 4601, 1, false);
    if (market != nullptr) {
        market->cancelTools();
        market->unlock();
    }
}
