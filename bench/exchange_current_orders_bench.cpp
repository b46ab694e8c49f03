// Two figures of the catalogue and current-orders reads.
//
// catalogue_apply_vs_bare_parse_40_runners/ours  one racing catalogue reply
//     of 40 runners with full metadata: parse, read the entry and apply it
//     to a followed market
// catalogue_apply_vs_bare_parse_40_runners/peer  RapidJSON's parse of the
//     same bytes alone (the ratio is the whole apply over a bare parse)
// current_orders_5x1000_cpu/ours   getCurrentBets reading five pages of 1,000
//                                  orders from the local test exchange (and
//                                  the names call); manual time is the calling
//                                  thread's CPU per order
// current_orders_5x1000_cpu/peer   the same work with libcurl and RapidJSON:
//                                  the five pages posted, every field ours
//                                  reads of each order read, the names call
//                                  made for the orders' markets and each
//                                  order stored by bet id with its name
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"
#include "bench/support/exchange_run.h"
#include "exchange/betfair_ng.h"
#include "exchange/ng_clock.h"
#include "foundation/doc/doc_document.h"
#include "market/event.h"
#include "market/market.h"
#include "tests/net/test_exchange.h"

#ifdef OV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

// Times two kinds of exchange read, each beside a peer built on RapidJSON, with libcurl added
// where the network is involved. The catalogue pair works in memory on one generated text. The
// orders pair shares the test exchange that setup() fills on first use, so its 5,000 orders are
// placed once and outside the timed passes. Each orders pass starts from an empty store, takes the
// thread's CPU clock on either side of the read, and counts only if exactly 5,000 orders were
// stored. The peer pages into PeerOrder records, fetches names through readNames, then builds its
// map of PeerActiveBet.
constexpr int kRunners = 40;
constexpr int kPages = 5;
constexpr int kPageSize = 1000;
// Both orders rows compare their stored count with this product, 5 * 1000 = 5000, and divide their
// time by it, so changing either factor changes the fixture and the checks together.
constexpr int kOrders = kPages * kPageSize;

// Builds an array holding one market. The runner number n is spliced into most names and figures
// so that the runners differ: the seventh has n = 7, selection id 30006, rating 17 and owner
// "Owner 7".
std::string catalogueReply()
{
    std::string runners;
    for (int r = 0; r < kRunners; ++r) {
        const std::string n = std::to_string(r + 1);
        // A comma goes before each runner but the first, which keeps the array valid JSON without
        // trimming at the end.
        runners += std::string(r ? "," : "") + R"({"selectionId":)" + std::to_string(30000 + r)
                   + R"(,"runnerName":"Runner Name )" + n + R"(","handicap":0.0,"sortPriority":)"
                   + n + R"(,"metadata":{"SIRE_NAME":"Sire )" + n + R"(","CLOTH_NUMBER_ALPHA":")"
                   + n + R"(","OFFICIAL_RATING":"1)" + n
                   + R"(","COLOURS_DESCRIPTION":"Royal blue, white star",)"
                     R"("FORECASTPRICE_DENOMINATOR":"1","DAMSIRE_NAME":"Damsire )"
                   + n + R"(","WEIGHT_VALUE":"1)" + n
                   + R"(","SEX_TYPE":"g","DAYS_SINCE_LAST_RUN":"2)" + n
                   + R"(","WEARING":"visor","OWNER_NAME":"Owner )" + n
                   + R"(","DAM_YEAR_BORN":"2001",)"
                     R"("SIRE_BRED":"IRE","JOCKEY_NAME":"Jockey )"
                   + n
                   + R"(","DAM_BRED":"GB",)"
                     R"("ADJUSTED_RATING":"1)"
                   + n + R"(","runnerId":")" + std::to_string(30000 + r) + R"(","CLOTH_NUMBER":")"
                   + n + R"(","SIRE_YEAR_BORN":"2000","TRAINER_NAME":"Trainer )" + n
                   + R"(","COLOUR_TYPE":"b","AGE":"7","DAMSIRE_BRED":"USA","JOCKEY_CLAIM":"3",)"
                     R"("FORM":"1-23P4","FORECASTPRICE_NUMERATOR":")"
                   + n
                   + R"(","BRED":"IRE",)"
                     R"("DAM_NAME":"Dam )"
                   + n + R"(","DAMSIRE_YEAR_BORN":"1990","STALL_DRAW":")" + n
                   + R"(","WEIGHT_UNITS":"pounds","COLOURS_FILENAME":"c)" + n + R"(.jpg"}})";
    }
    return R"([{"marketId":"1.234567890","marketName":"2m4f Hcap Chs","marketStartTime":"2026-12-14T13:30:00.000Z",)"
           R"("description":{"persistenceEnabled":true,"bspMarket":true,"marketTime":"2026-12-14T13:30:00.000Z",)"
           R"("suspendTime":"2026-12-14T13:30:00.000Z","bettingType":"ODDS","turnInPlayEnabled":true,)"
           R"("marketType":"WIN","regulator":"GIBRALTAR REGULATOR","marketBaseRate":5.0,"discountAllowed":true,)"
           R"("wallet":"UK wallet","rules":"<b>Market Information</b><br>Standard rules apply.","rulesHasDate":true},)"
           R"("totalMatched":12345.5,"runners":[)"
           + runners
           + R"(],"eventType":{"id":"7","name":"Horse Racing"},"event":{"id":"31234567","name":"Chelt 14th Dec",)"
             R"("countryCode":"GB","timezone":"Europe/London","venue":"Cheltenham","openDate":"2026-12-14T12:00:00.000Z"}}])";
}

// One market receives the entry of each iteration, so from the second pass on the apply meets a
// market that has already taken the same catalogue. The document and the entry are local to the
// loop, so building and destroying them is part of the figure.
void catalogueOurs(benchmark::State& state)
{
    const std::string text = catalogueReply();
    pelkMarket market(234567890, 1);
    // Held across the whole loop, so the cost of locking stays out of the time per catalogue.
    market.lock();
    for (auto _ : state) {
        pelkXMLDoc doc;
        doc.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
        pelkEvent entry;
        // The reply is an array, and its one object has no key of its own. The lookup reaches it
        // under the name "anon".
        entry.fromJSON(doc.getRootNode()->find("anon", false), false);
        pelkBetfairNg::applyCatalogue(market, entry);
        benchmark::DoNotOptimize(market.runners.size());
    }
    market.unlock();
    // Total bytes over all iterations, from which the library prints a rate. The peer does the
    // same sum on the same text, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(catalogueOurs)
    ->Name("catalogue_apply_vs_bare_parse_40_runners/ours")
    ->Unit(benchmark::kMicrosecond);

#ifdef OV_HAVE_RAPIDJSON
// The Document is created inside the loop, so each pass pays for its allocation and release, as
// ours does for its own document.
void cataloguePeer(benchmark::State& state)
{
    const std::string text = catalogueReply();
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        // Using a result of the parse keeps the compiler from dropping the work as unused.
        benchmark::DoNotOptimize(doc.IsArray());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(cataloguePeer)
    ->Name("catalogue_apply_vs_bare_parse_40_runners/peer")
    ->Unit(benchmark::kMicrosecond);
#endif

// The test exchange for this run, 5,000 resting orders in pages of 1,000,
// and a logged-in client.
using Setup = ExchangeRun;

// The inner lambda runs on the first call only, and later calls return the same object. Both
// orders rows therefore read the same stored orders, and each asks ready() before it starts.
Setup* setup()
{
    static Setup* instance = [] {
        static Setup s;
        s.start("orders", [](TestExchange& exchange) {
            exchange.options(R"({"page_size":)" + std::to_string(kPageSize) + "}");
            // Loaded ahead of the orders because each instruction below names market 1.500 and
            // selection 11.
            exchange.markets(
                R"({"load":[{"marketId":"1.500","book":{"runners":[{"selectionId":11}]}}]})");
            // One request places one page's worth of orders, so five requests of 1,000
            // instructions make up the 5,000.
            for (int page = 0; page < kPages; ++page) {
                std::string instructions;
                for (int i = 0; i < kPageSize; ++i)
                    instructions +=
                        std::string(i ? "," : "")
                        + R"({"orderType":"LIMIT","selectionId":11,"side":"BACK","limitOrder":{"size":2,)"
                          R"("price":50,"persistenceType":"LAPSE"}})";
                exchange.orders(R"({"place":{"marketId":"1.500","instructions":[)" + instructions
                                + "]}}");
            }
        });
        return &s;
    }();
    return instance;
}

// The counter is overwritten on each pass, so the reported value per order is that of the last
// one, while the manual time covers a whole read of 5,000 orders.
void ordersOurs(benchmark::State& state)
{
    Setup& s = *setup();
    if (!s.ready(state))
        return;
    for (auto _ : state) {
        // Emptying the map before the clock starts keeps that cost out of the figure. It also
        // means the count taken afterwards can't include orders left by the previous pass.
        s.client->lockActiveBets();
        s.client->activeBets().clear();
        s.client->unlockActiveBets();
        const double start = threadCpuSeconds();
        const int result = s.client->getCurrentBets(1);
        const double spent = threadCpuSeconds() - start;
        s.client->lockActiveBets();
        const size_t stored = s.client->activeBets().size();
        s.client->unlockActiveBets();
        // A short read would look fast, so a pass with an error code or a count other than 5,000
        // stops the row instead of being reported.
        if (result != 0 || stored != static_cast<size_t>(kOrders)) {
            state.SkipWithError("the read did not store every order");
            break;
        }
        state.SetIterationTime(spent);
        // Seconds per order turned into microseconds: a pass of 0.05 s gives 0.05 / 5000 * 1e6 =
        // 10.
        state.counters["cpu_us_per_order"] = spent / kOrders * 1e6;
    }
}
// Manual time makes the library report what SetIterationTime was given, which leaves out the
// clearing and counting around the read.
BENCHMARK(ordersOurs)
    ->Name("current_orders_5x1000_cpu/ours")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

#if defined(OV_HAVE_CURL) && defined(OV_HAVE_RAPIDJSON)
// Every field ours reads of an order.
struct PeerOrder {
    std::string betId, marketId, side, status, persistenceType, orderType, placedDate, matchedDate,
        regulatorAuthCode, regulatorCode;
    long long selectionId = 0;
    double handicap = 0, price = 0, bspLiability = 0, averagePriceMatched = 0, sizeMatched = 0,
           sizeRemaining = 0, sizeLapsed = 0, sizeCancelled = 0, sizeVoided = 0;
};
// What ours stores of an order in the active-bets map.
struct PeerActiveBet {
    long long marketId = 0;
    double price = 0, averagePriceMatched = 0, sizeMatched = 0;
    std::string marketName;
    int status = 0;
};

// A member that is absent or not a string gives an empty string. The length is passed on
// explicitly, so the copy doesn't depend on a terminating zero. The value must be a JSON object,
// as FindMember requires.
std::string text(const rapidjson::Value& object, const char* name)
{
    const auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsString()
               ? std::string(found->value.GetString(), found->value.GetStringLength())
               : std::string();
}
// Integers are accepted too and widened to double. An absent or non-numeric member gives 0, which
// the caller can't tell from a real 0.
double number(const rapidjson::Value& object, const char* name)
{
    const auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsNumber() ? found->value.GetDouble() : 0;
}

// Each field is looked up by name on its own, and RapidJSON by default scans an object's members
// in order for that, so the lookups are part of the peer's cost.
PeerOrder readOrder(const rapidjson::Value& o)
{
    PeerOrder order;
    order.betId = text(o, "betId");
    order.marketId = text(o, "marketId");
    // The id passes through a double, which is exact for whole numbers up to 2^53.
    order.selectionId = static_cast<long long>(number(o, "selectionId"));
    order.handicap = number(o, "handicap");
    // The price sits one level down, inside priceSize. Without that object it stays 0.
    if (const auto priceSize = o.FindMember("priceSize");
        priceSize != o.MemberEnd() && priceSize->value.IsObject())
        order.price = number(priceSize->value, "price");
    order.bspLiability = number(o, "bspLiability");
    order.side = text(o, "side");
    order.status = text(o, "status");
    order.persistenceType = text(o, "persistenceType");
    order.orderType = text(o, "orderType");
    order.placedDate = text(o, "placedDate");
    order.matchedDate = text(o, "matchedDate");
    order.averagePriceMatched = number(o, "averagePriceMatched");
    order.sizeMatched = number(o, "sizeMatched");
    order.sizeRemaining = number(o, "sizeRemaining");
    order.sizeLapsed = number(o, "sizeLapsed");
    order.sizeCancelled = number(o, "sizeCancelled");
    order.sizeVoided = number(o, "sizeVoided");
    order.regulatorAuthCode = text(o, "regulatorAuthCode");
    order.regulatorCode = text(o, "regulatorCode");
    return order;
}

// The names call: each market's name and its event's, by market id.
bool readNames(CurlPoster& curl, const std::vector<PeerOrder>& orders,
               std::map<std::string, std::string>& names)
{
    // The set removes repeats: 5,000 orders on market 1.500 ask for a single id.
    std::set<std::string> ids;
    for (const PeerOrder& order : orders)
        ids.insert(order.marketId);
    std::string body = R"({ "filter": { "marketIds": [)";
    for (const std::string& id : ids)
        body += (body.back() == '[' ? "\"" : ",\"") + id + '"';
    body += R"(] }, "marketProjection":["EVENT"], "maxResults": 200, "locale": "en" })";
    curl.setBody(body.c_str());
    if (!curl.perform())
        return false;
    rapidjson::Document doc;
    doc.Parse(curl.received.c_str(), curl.received.size());
    // A failed parse leaves the fresh document null, so this test catches bad JSON as well as a
    // reply of another shape.
    if (!doc.IsArray())
        return false;
    for (const rapidjson::Value& market : doc.GetArray()) {
        std::string event;
        if (const auto found = market.FindMember("event");
            found != market.MemberEnd() && found->value.IsObject())
            event = text(found->value, "name");
        // A market without an event keeps its own name followed by a space.
        names[text(market, "marketId")] = text(market, "marketName") + " " + event;
    }
    return true;
}

// Does the whole job on the calling thread: pages, names, then the map. The records and maps are
// declared outside the timed span and freed after it, just as ours clears its map off the clock.
void ordersPeer(benchmark::State& state)
{
    Setup& s = *setup();
    if (!s.ready(state))
        return;
    const std::string base = s.exchange->https() + "/exchange/betting/rest/v1.0/";
    // Each endpoint has its own poster, so the names call leaves the orders poster's URL and
    // received text alone.
    CurlPoster curl(s, base + "listCurrentOrders/", s.headLines(s.exchange->tradingKey()), 10);
    CurlPoster namesCurl(s, base + "listMarketCatalogue/", s.headLines(s.exchange->tradingKey()),
                         10);
    const std::string& received = curl.received;
    for (auto _ : state) {
        std::vector<PeerOrder> orders;
        std::map<long long, PeerActiveBet> active;
        bool more = true;
        bool failed = false;
        const double start = threadCpuSeconds();
        while (more && !failed) {
            // The next page starts at the number of orders read so far: 0, 1000, 2000, 3000, then
            // 4000.
            const std::string body =
                R"({"fromRecord": )" + std::to_string(orders.size()) + R"(, "recordCount": 0 })";
            curl.setBody(body.c_str());
            if (!curl.perform()) {
                failed = true;
                break;
            }
            rapidjson::Document doc;
            doc.Parse(received.c_str(), received.size());
            const auto page = doc.IsObject() ? doc.FindMember("currentOrders") : doc.MemberEnd();
            if (!doc.IsObject() || page == doc.MemberEnd() || !page->value.IsArray()) {
                failed = true;
                break;
            }
            for (const rapidjson::Value& o : page->value.GetArray())
                orders.push_back(readOrder(o));
            const auto next = doc.FindMember("moreAvailable");
            // A missing or non-boolean flag counts as false and ends the paging.
            more = next != doc.MemberEnd() && next->value.IsBool() && next->value.GetBool();
        }
        std::map<std::string, std::string> names;
        // The names call is skipped once a page has failed. The failure itself is reported after
        // the clock has stopped.
        failed = failed || !readNames(namesCurl, orders, names);
        for (const PeerOrder& order : orders) {
            PeerActiveBet bet;
            // Keeps the digits after the dot: "1.500" becomes 500.
            bet.marketId = std::atoll(order.marketId.c_str() + order.marketId.find('.') + 1);
            bet.price = order.price;
            bet.averagePriceMatched = order.averagePriceMatched;
            bet.sizeMatched = order.sizeMatched;
            const auto named = names.find(order.marketId);
            bet.marketName = named != names.end() ? named->second : "Unmatched bet";
            // An EXECUTABLE order gives 4 with nothing matched and 5 once some is. With another
            // status, a matched size above 0 gives 3, otherwise 2.
            bet.status = order.status == "EXECUTABLE" ? (order.sizeMatched != 0 ? 5 : 4)
                                                      : (order.sizeMatched > 0 ? 3 : 2);
            // The key is the numeric bet id. emplace ignores a key already present, so an order
            // delivered twice leaves the map short and fails the count below.
            active.emplace(std::atoll(order.betId.c_str()), std::move(bet));
        }
        const double spent = threadCpuSeconds() - start;
        if (failed || active.size() != static_cast<size_t>(kOrders)) {
            state.SkipWithError("the peer did not read every order");
            break;
        }
        state.SetIterationTime(spent);
        state.counters["cpu_us_per_order"] = spent / kOrders * 1e6;
    }
}
BENCHMARK(ordersPeer)
    ->Name("current_orders_5x1000_cpu/peer")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
