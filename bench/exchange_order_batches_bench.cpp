// The order entry points against the local test exchange (another
// process), which answers gzipped "SUCCESS" replies.
//
// place_60x200_cpu_per_order/ours  placeBetsNew with 60 instructions, 200
//     batches: this process's CPU time (user + system, every thread) per
//     order, once the pool's connections are open (a batch
//     per pooled request first, untimed; the peer's one connection too). Counters: build_us (the
//     instruction texts and the body, timed alone), read_us (the reply read into its report, timed
//     alone), request_and_write_back_us (the rest), wait_us (wall time per order not spent on this
//     process's CPU).
// place_60x200_cpu_per_order/peer  the same work with libcurl and RapidJSON:
//     each batch's body written from its 60 orders, posted on one reused
//     handle, the reply parsed and every field ours reads written back to
//     its order (paired by position).
// update_500_wall  updateBetsNew of 500 instructions touching all four
//     kinds with 50 ms of exchange delay per request: wall time, beside
//     two delays plus the update's pacing wait (virtual clock: recorded).
// small_stake_wall  placeBetsNewSmall of one stake of 0.50 (minimum 2) with
//     20 ms of exchange delay per request: its three sequential batches'
//     wall time beside three delays, and this process's CPU time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "market/bet_tools.h"
#include "bench/support/cpu_time.h"
#include "bench/support/exchange_run.h"
#include "exchange/betfair_ng.h"
#include "exchange/ng_clock.h"
#include "exchange/order_records.h"
#include "foundation/conversions.h"
#include "foundation/doc/doc_document.h"
#include "market/market.h"

#ifdef OV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

// Runs the client's place, update and small-stake calls, and a curl with RapidJSON peer, against
// one exchange process that setup() starts for them all. The benchmarks share that exchange, so
// bets and faults left by one are still there for the next, and the order of registration matters.
// Orders are prepared first, handed over as raw pointers, and judged afterwards by the status
// written back into them. Each benchmark reports its own time through SetIterationTime, so work
// inside the loop but outside the two clock readings does not count.
constexpr int kPerBatch = 60;
constexpr int kBatches = 200;
// 60 * 200 = 12,000 orders, the divisor of every per-order counter.
constexpr int kOrders = kPerBatch * kBatches;
constexpr int kUpdates = 500;
// Must agree with the market loaded in setup(): exchange 1 and market 500 together are "1.500",
// which the peer's body and the standing bets also name.
constexpr int kMarket = 500;

// The steady clock does not jump when the system time is adjusted; only the difference of two
// readings means anything.
double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The static initialiser runs once, in whichever benchmark asks first. The run itself is static
// too, so the pointer holds until the process ends. A failed start still returns the run, with its
// error set, which is why callers ask ready() before they touch the client.
ExchangeRun* setup()
{
    static ExchangeRun* run = [] {
        static ExchangeRun r;
        r.start("batches", [](TestExchange& exchange) {
            exchange.options(R"({"gzip":true,"matching":false})");
            // Placements use runner 11; updates and small stakes use runner 12.
            exchange.markets(R"({"load":[{"marketId":"1.500","book":{"runners":[)"
                             R"({"selectionId":11},{"selectionId":12}]}}]})");
        });
        if (r.error.empty()) {
            // Unlocked under the same name it was found with; a null market leaves nothing to
            // unlock.
            pelkMarket* market = r.client->marketFind("bench", kMarket, 1, true);
            if (market)
                market->unlock("bench");
        }
        return &r;
    }();
    return run;
}

// One batch's instructions: runner 11, prices spread so no two are alike.
std::vector<std::unique_ptr<pelkBetTools>> makeTools(int batch)
{
    // The returned vector owns the orders. Callers pass raw pointers taken from it, so it has to
    // outlive the call that uses them.
    std::vector<std::unique_ptr<pelkBetTools>> tools;
    for (int i = 0; i < kPerBatch; ++i) {
        auto tool = std::make_unique<pelkBetTools>();
        tool->mMarketId = kMarket;
        tool->mExchangeId = 1;
        tool->mSelectionId = "11-0";
        // Alternates 0 and 1, which peerBody writes as BACK and LAY.
        tool->mSide = i % 2;
        // Stakes run from 2 to 8: batch 9 gives 9 % 7 = 2, so a stake of 4.
        tool->mStake = 2 + (batch % 7);
        tool->mPrice = 10 + i;
        tool->mPlaceStatus = pelkOrderStatus::queued;
        tools.push_back(std::move(tool));
    }
    return tools;
}

// Repeats the text-building half of a placement without sending it, so that BM_PlaceOurs can time
// that half alone.
std::string body(const std::vector<std::unique_ptr<pelkBetTools>>& tools)
{
    std::vector<std::string> texts;
    for (const auto& tool : tools)
        texts.push_back(pelkBetfairNg::makePlaceLimitOrder(
            AsLong(tool->mSelectionId), 0, false, pelkBetfairNg::sideAsString(tool->mSide),
            tool->mStake, tool->mPrice, pelkBetfairNg::persistenceAsString(tool->mPersistence)));
    // Addresses are taken in a second pass: while texts is still growing, a push_back may
    // reallocate and move the strings, leaving earlier pointers dangling.
    std::vector<const std::string*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(&text);
    return BetOrdersBody(1, kMarket, pointers);
}

// A placeOrders reply of 60 "SUCCESS" reports, as the exchange writes it.
std::string sampleReply()
{
    // The reports need not match the orders made by makeTools (each side here is BACK): they only
    // feed the parse and fromJson. The bet ids start at 300000000000, too large for a 32-bit
    // integer, hence the LL.
    std::string reports;
    for (int i = 0; i < kPerBatch; ++i)
        reports +=
            std::string(i ? "," : "")
            + R"({"status":"SUCCESS","instruction":{"selectionId":11,"limitOrder":{"size":2.0,"price":)"
            + std::to_string(10 + i)
            + R"(,"persistenceType":"LAPSE"},"orderType":"LIMIT","side":"BACK"},"betId":")"
            + std::to_string(300000000000LL + i)
            + R"(","placedDate":"2026-12-14T22:00:00.000Z","averagePriceMatched":0.0,"sizeMatched":0.0})";
    return R"({"status":"SUCCESS","marketId":"1.500","instructionReports":[)" + reports + "]}";
}

// Places all the batches one after another and charges the process's CPU time to them, then times
// the building and the reading alone to split that figure into parts.
void BM_PlaceOurs(benchmark::State& state)
{
    if (!setup()->ready(state))
        return;
    pelkBetfairNg& client = *setup()->client;
    // Built before the loop, so making the orders costs the measurement nothing.
    std::vector<std::vector<std::unique_ptr<pelkBetTools>>> batches;
    for (int b = 0; b < kBatches; ++b)
        batches.push_back(makeTools(b));
    // Untimed: one batch per pooled request, whose connections a running
    // server keeps open (the pool lends them in turn).
    for (int b = 0; b < pelkBetfairNg::kPoolSize; ++b) {
        // These orders are separate from the measured batches, which must still be queued when the
        // clock starts.
        auto warm = makeTools(b);
        std::vector<pelkBetTools*> list;
        for (auto& tool : warm)
            list.push_back(tool.get());
        client.placeBetsNew(list);
    }
    // Good for one iteration only: the batches are not rebuilt, so a second pass would hand in
    // orders that are already done.
    for (auto _ : state) {
        const double wall = wallSeconds();
        // The CPU reading starts after the wall reading and ends before it, so elapsed spans the
        // whole of spent.
        const double cpu = processCpuSeconds();
        bool failed = false;
        for (auto& batch : batches) {
            std::vector<pelkBetTools*> list;
            for (auto& tool : batch)
                list.push_back(tool.get());
            // A failure is remembered and the remaining batches are still placed. The return value
            // alone does not show that the reply reached the orders, so the last order of the
            // batch is checked as well.
            failed |= client.placeBetsNew(list) != 0
                      || batch.back()->mPlaceStatus != pelkOrderStatus::done;
        }
        const double spent = processCpuSeconds() - cpu;
        const double elapsed = wallSeconds() - wall;
        if (failed) {
            state.SkipWithError("a placement failed");
            return;
        }
        // Only the placements are reported as the iteration's time; the build and read timings
        // below come after this reading and are not in it.
        state.SetIterationTime(spent);
        // The parts timed alone on the same input.
        const double buildStart = processCpuSeconds();
        for (int b = 0; b < kBatches; ++b)
            benchmark::DoNotOptimize(body(batches[b]));
        const double build = processCpuSeconds() - buildStart;
        // Made before the read clock starts, then parsed once per batch, 200 times in all.
        const std::string reply = sampleReply();
        const double readStart = processCpuSeconds();
        for (int b = 0; b < kBatches; ++b) {
            // Declared inside the loop so that building and destroying the document are both part
            // of the read cost.
            pelkXMLDoc document;
            document.parseJSONFromCString(reply.c_str(), static_cast<long>(reply.size()));
            Bet_PlaceExecutionReport report;
            report.fromJson(document.getRootNode());
            benchmark::DoNotOptimize(report.instructionReports.size());
        }
        const double read = processCpuSeconds() - readStart;
        // Seconds to microseconds per order: 0.24 s spent would be 0.24 / 12,000 * 1e6 = 20.
        state.counters["cpu_us_per_order"] = spent / kOrders * 1e6;
        state.counters["build_us"] = build / kOrders * 1e6;
        state.counters["read_us"] = read / kOrders * 1e6;
        // A remainder, not a measurement: noise in the build or read timing shows up here with the
        // opposite sign.
        state.counters["request_and_write_back_us"] = (spent - build - read) / kOrders * 1e6;
        // CPU time is summed over all threads, so this can fall below zero when several run at
        // once.
        state.counters["wait_us"] = (elapsed - spent) / kOrders * 1e6;
    }
}

#if defined(OV_HAVE_CURL) && defined(OV_HAVE_RAPIDJSON)
// What the peer reads of each report and writes back to its order: every
// field ours reads.
struct PeerReport {
    // Owned copies, because the parsed document they are read from is destroyed when peerWriteBack
    // returns.
    std::string status, errorCode, betId, placedDate;
    double averagePriceMatched = 0, sizeMatched = 0;
    std::string orderType, side, persistenceType;
    long long selectionId = 0;
    double handicap = 0, size = 0, price = 0;
};
// BM_PlacePeer fills this by position (selection, side, stake, price, empty outcome), so the order
// of the members matters.
struct PeerOrder {
    long long selectionId = 0;
    int side = 0;
    double stake = 0, price = 0;
    PeerReport outcome;
};

// Looks the member up with FindMember because RapidJSON's operator[] asserts that the name exists.
// A missing member or one that is not a string gives an empty string.
std::string text(const rapidjson::Value& object, const char* name)
{
    const auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsString()
               ? std::string(found->value.GetString(), found->value.GetStringLength())
               : std::string();
}
// Integers pass IsNumber too, so a selectionId of 11 comes back as 11.0 and the caller casts it
// back. A missing or non-numeric member gives 0.
double number(const rapidjson::Value& object, const char* name)
{
    const auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsNumber() ? found->value.GetDouble() : 0;
}

// The body of a batch, written with RapidJSON's writer.
std::string peerBody(const std::vector<PeerOrder>& orders)
{
    // The writer keeps a reference to this buffer, and the text belongs to the buffer, so the
    // result is copied out before both go.
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    writer.StartObject();
    writer.Key("marketId");
    writer.String(("1." + std::to_string(kMarket)).c_str());
    writer.Key("instructions");
    writer.StartArray();
    for (const PeerOrder& order : orders) {
        writer.StartObject();
        writer.Key("orderType");
        writer.String("LIMIT");
        writer.Key("selectionId");
        writer.Int64(order.selectionId);
        writer.Key("side");
        writer.String(order.side == 0 ? "BACK" : "LAY");
        writer.Key("limitOrder");
        writer.StartObject();
        writer.Key("size");
        writer.Double(order.stake);
        writer.Key("price");
        writer.Double(order.price);
        writer.Key("persistenceType");
        writer.String("LAPSE");
        writer.EndObject();
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(out.GetString(), out.GetSize());
}

// Reads every report and writes it back to its order, paired by position.
bool peerWriteBack(const std::string& reply, std::vector<PeerOrder>& orders)
{
    // Returns false when the reply is not an object, its status is not SUCCESS, or its reports do
    // not number the same as the orders. The object test comes first because text() may only
    // search an object.
    rapidjson::Document doc;
    doc.Parse(reply.c_str(), reply.size());
    if (!doc.IsObject() || text(doc, "status") != "SUCCESS")
        return false;
    const auto reports = doc.FindMember("instructionReports");
    if (reports == doc.MemberEnd() || !reports->value.IsArray()
        || reports->value.Size() != orders.size())
        return false;
    size_t i = 0;
    for (const rapidjson::Value& entry : reports->value.GetArray()) {
        // The size check above keeps this index in range. It advances before the early continue
        // below, so a report without an instruction does not shift the pairing of those after it.
        PeerReport& out = orders[i++].outcome;
        out.status = text(entry, "status");
        out.errorCode = text(entry, "errorCode");
        out.betId = text(entry, "betId");
        out.placedDate = text(entry, "placedDate");
        out.averagePriceMatched = number(entry, "averagePriceMatched");
        out.sizeMatched = number(entry, "sizeMatched");
        const auto instruction = entry.FindMember("instruction");
        if (instruction == entry.MemberEnd() || !instruction->value.IsObject())
            continue;
        const rapidjson::Value& made = instruction->value;
        out.orderType = text(made, "orderType");
        out.side = text(made, "side");
        out.selectionId = static_cast<long long>(number(made, "selectionId"));
        out.handicap = number(made, "handicap");
        const auto limit = made.FindMember("limitOrder");
        if (limit != made.MemberEnd() && limit->value.IsObject()) {
            out.size = number(limit->value, "size");
            out.price = number(limit->value, "price");
            out.persistenceType = text(limit->value, "persistenceType");
        }
    }
    // The same test as ours, on the last order of the batch. It needs at least one order; the
    // batches here have 60.
    return orders.back().outcome.status == "SUCCESS";
}

void BM_PlacePeer(benchmark::State& state)
{
    ExchangeRun& s = *setup();
    if (!s.ready(state))
        return;
    std::vector<std::vector<PeerOrder>> batches;
    for (int b = 0; b < kBatches; ++b) {
        std::vector<PeerOrder> orders;
        // Batch numbers 200 to 399, following ours. Only the stakes depend on them: 200 % 7 = 4,
        // so the first batch stakes 6.
        for (const auto& tool : makeTools(b + kBatches))
            orders.push_back(
                {AsLong(tool->mSelectionId), tool->mSide, tool->mStake, tool->mPrice, {}});
        batches.push_back(std::move(orders));
    }
    CurlPoster curl(s, s.exchange->https() + "/exchange/betting/rest/v1.0/placeOrders/",
                    s.headLines(s.exchange->tradingKey()), 15);
    {
        // Untimed, as ours: the connection open before the first batch.
        std::vector<PeerOrder> warm = batches.front();
        const std::string body = peerBody(warm);
        curl.setBody(body.c_str());
        curl.perform();
    }
    for (auto _ : state) {
        bool failed = false;
        const double cpu = processCpuSeconds();
        for (std::vector<PeerOrder>& orders : batches) {
            // Writing the body is inside the timed part, as it is for ours. The string lives
            // through perform(), since setBody gets only a pointer to it.
            const std::string body = peerBody(orders);
            curl.setBody(body.c_str());
            // The reply is read only if the transfer succeeded. The first failure ends the run,
            // and no time is reported for it.
            if (!curl.perform() || !peerWriteBack(curl.received, orders)) {
                failed = true;
                break;
            }
        }
        const double spent = processCpuSeconds() - cpu;
        if (failed) {
            state.SkipWithError("a curl placement failed");
            break;
        }
        state.counters["cpu_us_per_order"] = spent / kOrders * 1e6;
        state.SetIterationTime(spent);
    }
}
#endif

void BM_Update(benchmark::State& state)
{
    ExchangeRun& s = *setup();
    if (!s.ready(state))
        return;
    // 500 standing bets of runner 12, placed through the control port.
    std::string instructions;
    // Prices run from 20 to 119 and repeat every 100 bets, so five bets stand at each price.
    for (int i = 0; i < kUpdates; ++i)
        instructions +=
            std::string(i ? "," : "")
            + R"({"orderType":"LIMIT","selectionId":12,"side":"BACK","limitOrder":{"size":10,"price":)"
            + std::to_string(20 + i % 100) + R"(,"persistenceType":"LAPSE"}})";
    const std::string reply = s.exchange->orders(R"({"place":{"marketId":"1.500","instructions":[)"
                                                 + instructions + "]}}");
    pelkXMLDoc placed;
    placed.parseJSONFromCString(reply.c_str(), static_cast<long>(reply.size()));
    std::vector<std::string> ids;
    pelkXMLNode* reports = placed.find("//placed");
    for (int i = 0; i < reports->childCount(); ++i)
        if (reports->childAt(i)->nodeNameEquals("instructionReports", false))
            ids.push_back(reports->childAt(i)->find("betId")->getValue());
    // Guards the ids[i] below, which expects one id for each of the 500 updates.
    if (ids.size() != static_cast<size_t>(kUpdates)) {
        state.SkipWithError("the standing bets were not placed");
        return;
    }
    std::vector<std::unique_ptr<pelkBetTools>> tools;
    std::vector<pelkBetTools*> list;
    for (int i = 0; i < kUpdates; ++i) {
        // Pairs the reply's i-th id with the i-th instruction sent; the old price below is right
        // only while the two keep the same order.
        const std::string& id = ids[i];
        auto tool = std::make_unique<pelkBetTools>();
        tool->mMarketId = kMarket;
        tool->mExchangeId = 1;
        tool->mSelectionId = "12-0";
        tool->mUpdateBetId = AsLong(id);
        tool->mUpdateStatus = pelkOrderStatus::queued;
        tool->mUpdateSize = 10;
        // The remainder of i by 4 picks the change: 0 raises the size from 10 to 12, 1 cuts it to
        // 8, 2 changes the persistence, 3 raises the price by 1. For i = 7 the price goes from 27
        // to 28 and the size stays 10.
        tool->mUpdateNewSize = i % 4 == 0 ? 12 : i % 4 == 1 ? 8 : 10;
        tool->mUpdateOldPrice = 20 + i % 100;
        tool->mUpdateNewPrice = i % 4 == 3 ? 21 + i % 100 : 20 + i % 100;
        tool->mUpdateNewPersistence = i % 4 == 2 ? 1 : 0;
        list.push_back(tool.get());
        tools.push_back(std::move(tool));
    }
    // Set only now, so that placing the standing bets is not delayed.
    for (const char* op : {"placeOrders", "cancelOrders", "replaceOrders", "updateOrders"})
        s.exchange->faults(std::string("{\"op\":\"") + op
                           + "\",\"kind\":\"delay\",\"seconds\":0.05,\"times\":10}");
    for (auto _ : state) {
        // The result is dropped on purpose: this empties the record, so the second call returns
        // just the waits of this update.
        ngClock::takeRecordedSleeps();
        const double wall = wallSeconds();
        const int result = s.client->updateBetsNew(list);
        const double elapsed = wallSeconds() - wall;
        double paced = 0;
        for (const int64_t us : ngClock::takeRecordedSleeps())
            paced += static_cast<double>(us) / 1e6;
        if (result != 0) {
            state.SkipWithError("the update failed");
            return;
        }
        state.SetIterationTime(elapsed);
        state.counters["wall_ms"] = elapsed * 1e3;
        // 0.1 is two of the 0.05 s delays set above and must change with them. With 0.25 s of
        // pacing the counter reads 350.
        state.counters["two_delays_plus_pacing_ms"] = (0.1 + paced) * 1e3;
        state.counters["pacing_ms_virtual"] = paced * 1e3;
    }
}

void BM_SmallStake(benchmark::State& state)
{
    ExchangeRun& s = *setup();
    if (!s.ready(state))
        return;
    // BM_Update asks for ten delays per operation; any still unused would lengthen the times
    // measured here.
    s.exchange->faults(R"({"clear":true})");
    std::vector<std::unique_ptr<pelkBetTools>> tools;
    // The delays are set again and a new order is made in each iteration, so this loop can repeat
    // where the placement and update loops cannot.
    for (auto _ : state) {
        for (const char* op : {"placeOrders", "cancelOrders", "replaceOrders"})
            s.exchange->faults(std::string("{\"op\":\"") + op
                               + "\",\"kind\":\"delay\",\"seconds\":0.02}");
        auto tool = std::make_unique<pelkBetTools>();
        tool->mMarketId = kMarket;
        tool->mExchangeId = 1;
        tool->mSelectionId = "12-0";
        tool->mStake = 0.5;
        tool->mPrice = 30;
        tool->mPlaceStatus = pelkOrderStatus::queued;
        tool->mSmallStake = true;
        const double wall = wallSeconds();
        const double cpu = processCpuSeconds();
        s.client->placeBetsNewSmall({tool.get()});
        const double spent = processCpuSeconds() - cpu;
        const double elapsed = wallSeconds() - wall;
        // The call's result is not looked at; the order's own status decides whether it was
        // placed.
        if (tool->mPlaceStatus != pelkOrderStatus::done) {
            state.SkipWithError("the small stake was not placed");
            return;
        }
        state.SetIterationTime(elapsed);
        state.counters["wall_ms"] = elapsed * 1e3;
        // Three delays of 20 ms; keep in step with the "seconds" value sent above.
        state.counters["three_delays_ms"] = 60;
        state.counters["client_cpu_ms"] = spent * 1e3;
        tools.push_back(std::move(tool));
    }
}

}  // namespace

// Without manual time the library would report its own clock over the whole loop body, including
// the separately timed parts.
BENCHMARK(BM_PlaceOurs)
    ->Name("place_60x200_cpu_per_order/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#if defined(OV_HAVE_CURL) && defined(OV_HAVE_RAPIDJSON)
BENCHMARK(BM_PlacePeer)
    ->Name("place_60x200_cpu_per_order/peer")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Update)
    ->Name("update_500_wall")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallStake)
    ->Name("small_stake_wall")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
