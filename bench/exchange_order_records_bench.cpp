// The client's cost per order instruction of a full placement batch.
//
// place_build_60/ours  60 placement texts built from their instructions and
//                      joined into the request body (no peer)
// place_read_60/ours   a 60-report placeOrders reply parsed and read into
//                      the execution report (positions, bet ids, keys)
// place_read_60/peer   RapidJSON's parse of the same bytes, each report's
//                      status, bet id and sizes read
// Counter ns_per_instruction: the time of one iteration over 60.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "exchange/order_records.h"
#include "foundation/doc/doc_document.h"

#ifdef OV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

// Times the two ends of a placement batch in memory: orders turned into a request body, and a
// reply turned into a report. The two readers parse the same text from placeReply(), so their rows
// can be compared. Each benchmark prepares its input before the loop and calls perInstruction()
// after it to turn the iteration count into a time per order.
constexpr int kInstructions = 60;

// Call it after the loop, when the iteration count is final. The rate is instructions per second
// and the inversion makes it seconds per instruction: 1,000 iterations in 0.03 s are 60,000
// instructions, so 500 ns each.
void perInstruction(benchmark::State& state)
{
    // A rate inverted: seconds per instruction, printed with its SI prefix.
    state.counters["ns_per_instruction"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kInstructions,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void buildOurs(benchmark::State& state)
{
    std::vector<std::unique_ptr<pelkBetTools>> tools;
    for (int i = 0; i < kInstructions; ++i) {
        auto tool = std::make_unique<pelkBetTools>();
        tool->mMarketId = 123456789;
        tool->mExchangeId = 1;
        // Selection and handicap in one string, such as "40007-0"; std::stoll below stops at the
        // dash and yields 40007.
        tool->mSelectionId = std::to_string(40000 + i) + "-0";
        tool->mSide = i % 2;
        tool->mStake = 2.5 + i;
        // Prices climb from 1.01 to 22.84, so the texts vary in length and digits.
        tool->mPrice = 1.01 + 0.37 * i;
        tools.push_back(std::move(tool));
    }
    for (auto _ : state) {
        // New in each iteration, so the growth and release of the lists are part of the measured
        // cost.
        BetOrdersLists lists;
        for (const auto& tool : tools)
            lists.add(tool.get(),
                      pelkBetfairNg::makePlaceLimitOrder(
                          std::stoll(tool->mSelectionId), 0, false,
                          pelkBetfairNg::sideAsString(tool->mSide), tool->mStake, tool->mPrice,
                          pelkBetfairNg::persistenceAsString(tool->mPersistence)),
                      0, false);
        // Filled only after the lists are complete, because adding an instruction could move the
        // strings these pointers refer to.
        std::vector<const std::string*> texts;
        texts.reserve(lists.instructions.size());
        for (const std::string& text : lists.instructions)
            texts.push_back(&text);
        std::string body = BetOrdersBody(1, 123456789, texts);
        benchmark::DoNotOptimize(body.data());
    }
    perInstruction(state);
}
BENCHMARK(buildOurs)->Name("place_build_60/ours")->Unit(benchmark::kMicrosecond);

std::string placeReply()
{
    // std::to_string writes a double with six decimals, so the first size reads 2.500000.
    std::string reports;
    for (int i = 0; i < kInstructions; ++i)
        reports +=
            std::string(i ? "," : "") + R"({"status":"SUCCESS","instruction":{"selectionId":)"
            + std::to_string(40000 + i) + R"(,"handicap":0.0,"limitOrder":{"size":)"
            + std::to_string(2.5 + i)
            + R"(,"price":3.45,"persistenceType":"LAPSE"},"orderType":"LIMIT","side":"BACK"},)"
              R"("betId":")"
            + std::to_string(300000000001LL + i)
            + R"(","placedDate":"2026-12-14T13:30:00.000Z","averagePriceMatched":3.45,)"
              R"("sizeMatched":1.25,"orderStatus":"EXECUTABLE"})";
    return R"({"status":"SUCCESS","marketId":"1.123456789","instructionReports":[)" + reports
           + "]}";
}

void readOurs(benchmark::State& state)
{
    const std::string text = placeReply();
    for (auto _ : state) {
        pelkXMLDoc doc;
        doc.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
        Bet_PlaceExecutionReport report;
        report.fromJson(doc.getRootNode());
        // Keeps a reply that was only partly read from passing as a fast result.
        if (report.instructionReports.size() != kInstructions) {
            state.SkipWithError("the reply was not read whole");
            break;
        }
        benchmark::DoNotOptimize(report.instructionReports.size());
    }
    perInstruction(state);
}
BENCHMARK(readOurs)->Name("place_read_60/ours")->Unit(benchmark::kMicrosecond);

#ifdef OV_HAVE_RAPIDJSON
struct PeerReport {
    // Copied out of the document, which is destroyed at the end of each iteration.
    std::string status, betId;
    double sizeMatched = 0, averagePriceMatched = 0;
};

void readPeer(benchmark::State& state)
{
    const std::string text = placeReply();
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        std::vector<PeerReport> reports;
        // operator[] requires each member to exist, which placeReply() ensures for all the names
        // read here. The vector grows without a reserve, and that growth counts in the peer's
        // time.
        for (const rapidjson::Value& r : doc["instructionReports"].GetArray()) {
            PeerReport report;
            report.status = r["status"].GetString();
            report.betId = r["betId"].GetString();
            report.sizeMatched = r["sizeMatched"].GetDouble();
            report.averagePriceMatched = r["averagePriceMatched"].GetDouble();
            reports.push_back(std::move(report));
        }
        benchmark::DoNotOptimize(reports.data());
    }
    perInstruction(state);
}
BENCHMARK(readPeer)->Name("place_read_60/peer")->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
