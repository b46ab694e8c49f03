// Connections to one peer made on many threads at once, each resuming the
// session the peer gave last while the peer hands out new ones.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "tests/net/test_exchange.h"
#include "tests/net/tls_peer.h"
#include "tests/support/temp_home.h"

TEST(TlsClientContextConcurrency, ConnectionsOnManyThreadsResumeOneSession)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 4;
    TempHome home;
    TestExchange exchange;
    ASSERT_TRUE(exchange.ready());
    const int port = exchange.httpsPort();
    tls_peer::ContextRef trusting;
    ASSERT_NE(trusting.context, nullptr);
    ASSERT_EQ(tls_peer::connectAs(trusting.context, "localhost", port), 0);

    std::atomic<int> resumed{0};
    for (int round = 0; round < kRounds; ++round) {
        std::latch start(kThreads);
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                start.arrive_and_wait();
                if (tls_peer::connectAs(trusting.context, "localhost", port) == 1)
                    ++resumed;
            });
    }
    EXPECT_EQ(resumed.load(), kThreads * kRounds);
}
