// No change twice, none lost: batches of three cancellations, replacements
// or persistence updates meet every fault the test exchange can strike,
// before the request takes effect and after. One request reaches the
// exchange; each bet is changed once or not at all; every owner without a
// definite answer stays queued; then a book poll with the bet-status update
// and the current orders bring the store and the active bets to exactly
// what the exchange holds.
#include <chrono>
#include <future>
#include <tuple>

#include "tests/exchange/order_fixture.h"

namespace {

// Crosses three batch operations with a table of exchange faults and runs one three-bet batch for
// each pair. The operation picks the instruction text, the API the fault strikes and the owner
// status to read; the fault's two bool lists say, per bet, what the exchange should hold and
// whether the owner should have its answer. The batch runs on a second thread so that the test can
// release a held request. Owners are checked before reconciling, as they show what the reply alone
// settled.
struct Operation {
    const char* name;  // the batch's operation
    const char* api;   // the exchange's
};

struct Fault {
    const char* name;
    const char* fault;          // the fault's members but "op"
    std::vector<bool> applied;  // per instruction: it took effect
    std::vector<bool> settled;  // per owner: a definite answer
    bool held = false;          // a "hold" fault: released by the test
};

const std::vector<bool> kAll{true, true, true};
const std::vector<bool> kNone{false, false, false};
// Matches "instructions":[1] in the table: the index counts from 0, so the middle bet is the one
// left out.
const std::vector<bool> kOuter{true, false, true};

const Operation kOperations[] = {
    {"cancel", "cancelOrders"}, {"reprice", "replaceOrders"}, {"update", "updateOrders"}};

// Where the two lists differ, the change was made but its answer was lost or unclear: reset_after
// is kAll with kNone, so three bets change while three owners stay queued. Delays, drips and holds
// bring the reply late but whole, hence kAll twice.
const Fault kFaults[] = {
    {"stall_after", R"("kind":"stall","when":"after")", kAll, kNone},
    {"delay_before", R"("kind":"delay","seconds":0.5)", kAll, kAll},
    {"delay_after", R"("kind":"delay","seconds":0.5,"when":"after")", kAll, kAll},
    {"drip_before", R"("kind":"drip","seconds":0.001)", kAll, kAll},
    {"drip_after", R"("kind":"drip","seconds":0.001,"when":"after")", kAll, kAll},
    {"hold_before", R"("kind":"hold")", kAll, kAll, true},
    {"hold_after", R"("kind":"hold","when":"after")", kAll, kAll, true},
    {"reset_before", R"("kind":"reset")", kNone, kNone},
    {"reset_after", R"("kind":"reset","when":"after")", kAll, kNone},
    {"close_before", R"("kind":"close")", kNone, kNone},
    {"close_after", R"("kind":"close","when":"after")", kAll, kNone},
    {"status_before", R"("kind":"status")", kNone, kNone},
    {"status_after", R"("kind":"status","when":"after")", kAll, kNone},
    {"status_json_before", R"("kind":"status","status":500,"body":"json")", kNone, kNone},
    {"status_json_after", R"("kind":"status","status":500,"body":"json","when":"after")", kAll,
     kNone},
    {"truncated_gzip_before", R"("kind":"truncated_gzip")", kNone, kNone},
    {"truncated_gzip_after", R"("kind":"truncated_gzip","when":"after")", kAll, kNone},
    {"malformed_json_before", R"("kind":"malformed_json")", kNone, kNone},
    {"malformed_json_after", R"("kind":"malformed_json","when":"after")", kAll, kNone},
    {"timeout_request_before", R"("kind":"timeout")", kNone, kNone},
    {"timeout_request_after", R"("kind":"timeout","when":"after")", kAll, kNone},
    {"timeout_second_before", R"("kind":"timeout","instructions":[1])", kOuter, kOuter},
    {"timeout_second_after", R"("kind":"timeout","instructions":[1],"when":"after")", kAll, kOuter},
};

// GoogleTest finds these overloads by argument-dependent lookup and prints the name in place of
// the struct's raw bytes.
void PrintTo(const Operation& o, std::ostream* out) { *out << o.name; }
void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

using Case = std::tuple<Operation, Fault>;

class CancelUpdateFaults : public OrderTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CancelUpdateFaults, OneRequestEachBetChangedOnceEveryOwnerDefiniteOrQueued)
{
    const auto& [operation, fault] = GetParam();
    const std::string op = operation.name;
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    const double prices[] = {6.0, 6.2, 6.4};
    std::vector<std::string> bets;
    std::vector<pelkBetTools*> owners;
    BetOrdersLists lists;
    for (double price : prices) {
        const std::string bet = standing(12, "BACK", 4, price);
        ASSERT_FALSE(bet.empty());
        pelkBetTools* made = tool(12, 0, 4, price);
        made->mUpdateBetId = AsLong(bet);
        made->mCancelStatus = pelkOrderStatus::queued;
        made->mUpdateStatus = pelkOrderStatus::queued;
        // A reprice asks for 1 more than the old price, 6.0 to 7.0, which the check on the new
        // bet's price relies on.
        const std::string text = op == "cancel" ? pelkBetfairNg::makeCancelInstruction(bet)
                                 : op == "reprice"
                                     ? pelkBetfairNg::makeRepriceBet(bet, price + 1)
                                     : pelkBetfairNg::makeUpdatePersistenceBet(bet, "PERSIST");
        lists.add(made, text, AsLong(bet), true);
        bets.push_back(bet);
        owners.push_back(made);
    }
    BetOrdersStruct batch = lists.batch(op);

    // For a cancel under reset_after this gives
    // {"op":"cancelOrders","kind":"reset","when":"after"}. It must be set before the batch is
    // sent.
    exchange.faults(std::string("{\"op\":\"") + operation.api + "\"," + fault.fault + "}");
    auto sending = std::async(std::launch::async, [&] {
        run(batch);
        return batch.result;
    });
    // Polls until the exchange's fault listing shows the API name with 1, for at most 500 waits of
    // 10 ms, about 5 s. The release follows either way, as get() below waits for the sender to
    // finish.
    if (fault.held) {
        for (int i = 0; i < 500
                        && exchange.faults("").find(std::string("\"") + operation.api + "\": 1")
                               == std::string::npos;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        exchange.release(std::string("{\"op\":\"") + operation.api + "\"}");
    }
    EXPECT_EQ(sending.get(), 0);
    EXPECT_EQ(count(operation.api), 1);
    EXPECT_EQ(exchange.count(operation.api, "refused"), 0);  // the body parsed

    int applied = 0;
    for (size_t i = 0; i < bets.size(); ++i) {
        SCOPED_TRACE(i);
        // A bool adds as 0 or 1, so kOuter makes applied 2 and a reprice should leave 3 + 2 = 5
        // bets.
        applied += fault.applied[i];
        // A replacement cancels the old bet's whole stake of 4, so it shares the cancel's check.
        if (op == "cancel" || op == "reprice")
            EXPECT_EQ(AsDouble(heldMember(bets[i], "sizeCancelled")), fault.applied[i] ? 4 : 0);
        else
            EXPECT_EQ(heldMember(bets[i], "persistenceType"),
                      fault.applied[i] ? "PERSIST" : "LAPSE");
        const pelkBetTools& owner = *owners[i];
        const pelkOrderStatus status = op == "cancel" ? owner.mCancelStatus : owner.mUpdateStatus;
        EXPECT_EQ(status, fault.settled[i] ? pelkOrderStatus::done : pelkOrderStatus::queued);
        // The new bet's id is looked up just where the owner was settled; after a lost reply the
        // new bet may stand with no id in the owner.
        if (op == "reprice" && fault.settled[i]) {
            const std::string fresh = std::to_string(owner.mUpdateResultBetId);
            EXPECT_EQ(AsDouble(heldMember(fresh, "price")), prices[i] + 1);
        }
    }
    // One new bet per bet replaced, none for the others.
    EXPECT_EQ(heldBets().size(), bets.size() + (op == "reprice" ? applied : 0));

    expectReconciled(market);
    if (op == "update") {
        market->lock();
        // locked is the store's side of persistence here: 1 once PERSIST took effect, even if the
        // reply was lost, since reconciling has run by now.
        for (size_t i = 0; i < bets.size(); ++i) {
            const pelkBet* bet = market->betFind(AsLong(bets[i]), false);
            ASSERT_NE(bet, nullptr);
            EXPECT_EQ(bet->locked, fault.applied[i] ? 1 : 0);
        }
        market->unlock();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFault, CancelUpdateFaults,
                         ::testing::Combine(::testing::ValuesIn(kOperations),
                                            ::testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                             // GoogleTest takes letters, digits and underscores here and wants
                             // unique names, such as cancel_stall_after.
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + std::get<1>(info.param).name;
                         });

}  // namespace
