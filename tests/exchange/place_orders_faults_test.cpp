// No placement twice, none lost: a batch of three meets every fault the
// test exchange can strike, before the request takes effect and after. One
// request reaches the exchange; every owner without a definite answer stays
// queued and marked; then a book poll with the bet-status update and the
// current orders bring the store and the active bets to exactly what the
// exchange holds.
#include <chrono>
#include <future>
#include <set>

#include "exchange/market_poller.h"
#include "tests/exchange/order_fixture.h"

namespace {

struct FaultCase {
    const char* name;
    const char* fault;  // the fault's members but "op"
    int betsAfter;      // bets the exchange holds afterwards
    // Owners with a definite answer (placed); the others stay marked.
    std::vector<bool> settled;
    bool held = false;  // a "hold" fault: released by the test
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

const std::vector<bool> kAll{true, true, true};
const std::vector<bool> kNone{false, false, false};

class PlaceOrdersFaults : public OrderTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PlaceOrdersFaults, OneRequestAndEveryOwnerDefiniteOrMarked)
{
    const FaultCase& c = GetParam();
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    pelkBetTools* matched = tool(11, 0, 2, 3.0);
    pelkBetTools* waiting = tool(12, 0, 2, 4.0);
    pelkBetTools* lay = tool(11, 1, 2, 2.0, 1);
    const std::vector<pelkBetTools*> owners{matched, waiting, lay};

    exchange.faults(std::string("{\"op\":\"placeOrders\",") + c.fault + "}");
    auto sending = std::async(std::launch::async, [&] { return place(owners); });
    if (c.held) {
        for (int i = 0;
             i < 500 && exchange.faults("").find("\"placeOrders\": 1") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        exchange.release("{\"op\":\"placeOrders\"}");
    }
    EXPECT_EQ(sending.get(), 0);  // the batch result: it was logged in

    EXPECT_EQ(count("placeOrders"), 1);
    EXPECT_EQ(exchange.count("placeOrders", "refused"), 0);  // the body parsed
    const std::vector<std::string> held = heldBets();
    EXPECT_EQ(static_cast<int>(held.size()), c.betsAfter);
    const std::set<std::string> exchangeBets(held.begin(), held.end());
    for (size_t i = 0; i < owners.size(); ++i) {
        SCOPED_TRACE(i);
        const pelkBetTools& owner = *owners[i];
        if (c.settled[i]) {
            EXPECT_EQ(owner.mPlaceStatus, pelkOrderStatus::done);
            EXPECT_FALSE(owner.mPlaceOutcomeUnknown);
            EXPECT_EQ(exchangeBets.count(std::to_string(owner.mPlacedBetId)), 1u);
        } else {
            EXPECT_EQ(owner.mPlaceStatus, pelkOrderStatus::queued);
            EXPECT_TRUE(owner.mPlaceOutcomeUnknown);
            EXPECT_EQ(owner.mPlacedBetId, 0);
        }
    }

    // The book poll and the current orders reconcile.
    exchange.faults("{\"clear\":true}");
    ASSERT_EQ(client->getCompleteMarketPricesCompressed(market), 0);
    std::set<std::string> stored;
    market->lock();
    for (const auto& [id, bet] : market->bets->betsById)
        stored.insert(std::to_string(id));
    market->unlock();
    EXPECT_EQ(stored, exchangeBets);

    ASSERT_EQ(client->getCurrentBets(1), 0);
    std::set<std::string> active;
    client->lockActiveBets();
    for (const auto& [id, bet] : client->activeBets())
        active.insert(std::to_string(id));
    client->unlockActiveBets();
    EXPECT_EQ(active, exchangeBets);
}

const FaultCase kCases[] = {
    {"stall_after", R"("kind":"stall","when":"after")", 3, kNone},
    {"delay_before", R"("kind":"delay","seconds":0.5)", 3, kAll},
    {"delay_after", R"("kind":"delay","seconds":0.5,"when":"after")", 3, kAll},
    {"drip_before", R"("kind":"drip","seconds":0.001)", 3, kAll},
    {"drip_after", R"("kind":"drip","seconds":0.001,"when":"after")", 3, kAll},
    {"hold_before", R"("kind":"hold")", 3, kAll, true},
    {"hold_after", R"("kind":"hold","when":"after")", 3, kAll, true},
    {"reset_before", R"("kind":"reset")", 0, kNone},
    {"reset_after", R"("kind":"reset","when":"after")", 3, kNone},
    {"close_before", R"("kind":"close")", 0, kNone},
    {"close_after", R"("kind":"close","when":"after")", 3, kNone},
    {"status_html_before", R"("kind":"status")", 0, kNone},
    {"status_json_after", R"("kind":"status","status":500,"body":"json","when":"after")", 3, kNone},
    {"status_400_after", R"("kind":"status","status":400,"body":"json","when":"after")", 3, kNone},
    // A status line that reads like the client's own "not sent" values, for
    // a request that went out and took effect: never sent again.
    {"status_line_minus_one_after", R"("kind":"status","status":-1,"when":"after")", 3, kNone},
    {"status_line_minus_two_after", R"("kind":"status","status":-2,"when":"after")", 3, kNone},
    {"truncated_gzip_before", R"("kind":"truncated_gzip")", 0, kNone},
    {"truncated_gzip_after", R"("kind":"truncated_gzip","when":"after")", 3, kNone},
    {"malformed_json_before", R"("kind":"malformed_json")", 0, kNone},
    {"malformed_json_after", R"("kind":"malformed_json","when":"after")", 3, kNone},
    {"timeout_request_before", R"("kind":"timeout")", 0, kNone},
    {"timeout_request_after", R"("kind":"timeout","when":"after")", 3, kNone},
    {"timeout_second_before", R"("kind":"timeout","instructions":[1])", 2, {true, false, true}},
    {"timeout_second_after",
     R"("kind":"timeout","instructions":[1],"when":"after")",
     3,
     {true, false, true}},
};

INSTANTIATE_TEST_SUITE_P(EveryFault, PlaceOrdersFaults, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
