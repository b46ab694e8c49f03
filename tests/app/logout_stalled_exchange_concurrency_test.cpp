// Logouts against an exchange that stalls: a logout whose identity call
// never gets its answer, and one that waits for a worker held in a book
// fetch. Neither hangs, and the worker set is left whole or gone.
#include <chrono>

#include "tests/app/login_fixture.h"
#include "tests/exchange/short_timeouts.h"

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

class LogoutStalledExchangeConcurrency : public LoginTest {};

TEST_F(LogoutStalledExchangeConcurrency,
       LogoutUnansweredPastItsTimeoutKeepsTheSessionAndOneWorkerSet)
{
    ASSERT_EQ(element(login(), "loginStatus"), "loggedin");
    ASSERT_TRUE(everySlotRunsOnce());
    exchange.faults(R"({"op":"logout","kind":"hold"})");
    std::string reply;
    {
        ShortTimeouts wait(3);  // the identity call's own 10 s, shortened
        reply = gApp.logout();
    }
    exchange.release();
    EXPECT_NE(element(reply, "ErrorCode"), "0");
    EXPECT_EQ(gApp.isLoggedIn(), "true");
    EXPECT_FALSE(gApp.isLoggedOut());
    EXPECT_TRUE(everySlotRunsOnce());
    EXPECT_EQ(gApp.logout(), OVRsuccess);  // nothing until the next login call
    EXPECT_EQ(identityRequests("/api/logout").size(), 1u);
    EXPECT_TRUE(everySlotRunsOnce());
}

TEST_F(LogoutStalledExchangeConcurrency, LogoutWaitsOutAWorkerHeldInABookFetch)
{
    ASSERT_EQ(element(login(), "loginStatus"), "loggedin");
    loadExchangeMarket(740);
    market = cacheMarket(740);
    makeCurrent(market, 740);
    ASSERT_TRUE(waitFor([&] { return freshPrices(*market); }));
    exchange.faults(R"({"op":"listMarketBook","kind":"hold","times":100})");
    ASSERT_TRUE(waitFor([&] { return heldNow(exchange, "listMarketBook"); }));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(gApp.logout(), OVRsuccess);
    const auto took = std::chrono::steady_clock::now() - start;
    exchange.release();
    EXPECT_LT(took, std::chrono::seconds(60));  // a bound, not a speed
    for (int slot = 0; slot < kWorkerSlots; ++slot)
        EXPECT_FALSE(handle(slot)) << "slot " << slot;
    EXPECT_EQ(gApp.isLoggedIn(), "false");
    EXPECT_EQ(client->marketCount(), 0u);
}
