// The test exchange's markets as the client reads them: books in the
// listMarketBook shape, moves, the catalogue and events by each filter,
// the navigation menu, and the standalone demo.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "foundation/clock.h"
#include "foundation/home.h"
#include "tests/exchange/exchange_api_fixture.h"

namespace {

// The path is __FILE__ as the compiler was given it, with the file name and one folder taken off,
// so tests/exchange/x.cpp gives tests. A relative path is resolved against the directory the test
// runs in.
std::string testsDir()
{
    return std::filesystem::path(__FILE__).parent_path().parent_path().lexically_normal().string();
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string and raises no error here.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first book of the listMarketBook sample, as a JSON object text.
std::string sampleBook()
{
    const std::string text =
        readFile(testsDir() + "/fixtures/api-ng-samples/list_market_book.json");
    // The marker is 10 characters long, so start is the first character inside the list. The end
    // is the last ] of the whole text, so the sample must hold one book, spell the marker without
    // spaces and have no other list after it.
    const size_t start = text.find("\"result\":[") + 10;
    return text.substr(start, text.rfind(']') - start);
}

// Every leaf of a JSON document as "path" -> JSON type; array elements share
// their array's name, so one path stands for all of them.
void shapeOf(pelkXMLNode* node, const std::string& path, std::map<std::string, int>& shape)
{
    // The walk goes depth first, and a later leaf overwrites an earlier one on the same path, so
    // the type kept is that of the last element visited.
    for (int i = 0; i < node->childCount(); ++i) {
        pelkXMLNode* child = node->childAt(i);
        std::string name(child->getNodeName()->data,
                         static_cast<size_t>(child->getNodeName()->length));
        // List elements without a name of their own are called "anon" and add nothing to the path:
        // the version of a book inside a list is "/version", whichever book it is.
        const std::string at = name == "anon" ? path : path + "/" + name;
        // A leaf of type jsonUnknown leaves no path in the map, so a comparison of two shapes does
        // not see it.
        if (child->childCount() > 0)
            shapeOf(child, at, shape);
        else if (child->getJSONType() != pelkXMLNode::jsonUnknown)
            shape[at] = child->getJSONType();
    }
}

// Whether `price` lies on the exchange's price ladder: 1.01 to 1000 in the
// step of its band.
bool onLadder(double price)
{
    // A band includes its upper end, and its steps are counted from the end of the band before.
    // 3.05 is 305 hundredths: it passes 200 and 300, low is then 300, and 5 % 5 is 0, so it lies
    // on the ladder. 3.03 leaves 3 and does not.
    static const struct {
        long upTo, step;  // hundredths
    } bands[] = {{200, 1},   {300, 2},    {400, 5},    {600, 10},    {1000, 20},
                 {2000, 50}, {3000, 100}, {5000, 200}, {10000, 500}, {100000, 1000}};
    const long hundredths = std::lround(price * 100);
    // A price with a finer fraction than hundredths fails here: 1.015 is about half a hundredth
    // away from its rounded value. The small tolerance lets through the binary rounding error of
    // products such as 4.1 * 100.
    if (std::fabs(price * 100 - static_cast<double>(hundredths)) > 1e-6 || hundredths < 101
        || hundredths > 100000)
        return false;
    long low = 100;
    for (const auto& band : bands) {
        if (hundredths <= band.upTo)
            return (hundredths - low) % band.step == 0;
        low = band.upTo;
    }
    return false;
}

// The body is empty: the exchange, its configuration, the token and the call helpers come from the
// fixture header, and the class gives the tests their suite name.
class Books : public ExchangeApi {};

}  // namespace

// The recorded book is loaded, opened and traded on, and the reply is then compared with the
// sample by path and type. Values are left out of that comparison, so the changes made on the way
// do not disturb it.
TEST_F(Books, ABookHasTheSampleShapeAndTypesInTheAskedOrder)
{
    const std::string book = sampleBook();
    ASSERT_NE(exchange.markets("{\"load\":[{\"marketId\":\"1.125875153\",\"book\":" + book + "}]}")
                  .find("1.125875153"),
              std::string::npos);
    // The sample's market is suspended; open it, and fill one lay against the
    // third runner's lay side so the book carries an order and its matches.
    exchange.markets("{\"move\":[{\"marketId\":\"1.125875153\",\"book\":{\"status\":\"OPEN\"}}]}");
    // The lay is for 2 at a price of 1.2. Its order and match give the reply the leaves that the
    // sample has under orders and matches; without the bet they would be reported missing below.
    Json placed(answer("placeOrders", placement("1.125875153", 7853158, "LAY", 2, 1.2)));
    ASSERT_EQ(placed("//instructionReports/status"), "SUCCESS");

    Json ours(answer("listMarketBook", bookRequest("\"1.125875153\"")));
    ASSERT_TRUE(ours.parsed);
    pelkXMLDoc sample;
    // The sample text is a single object, while the reply is a list of books. The brackets make it
    // a list of one, so both trees are walked from the same kind of root.
    const std::string wrapped = "[" + book + "]";
    ASSERT_TRUE(sample.parseJSONFromCString(wrapped.c_str(), static_cast<long>(wrapped.size())));
    std::map<std::string, int> want, got;
    shapeOf(sample.getRootNode(), "", want);
    shapeOf(ours.root(), "", got);
    for (const auto& [path, type] : got) {
        SCOPED_TRACE(path);
        // This must stop the test before want[path] is used: operator[] would insert the unknown
        // path, and the second loop reads the same map.
        ASSERT_TRUE(want.count(path)) << "not in the sample";
        EXPECT_EQ(type, want[path]);
    }
    for (const auto& [path, type] : want)
        EXPECT_TRUE(got.count(path)) << path << " missing";
    EXPECT_EQ(ours("anon/runners[3]/orders/betId"), placed("//betId"));
    EXPECT_EQ(ours("anon/runners[3]/matches/betId"), placed("//betId"));
    EXPECT_EQ(ours("anon/runners[1]/orders/betId"),
              "");  // the sample's own orders are not the account's

    // Unknown ids answer nothing; known ones come in the asked order.
    exchange.markets(
        "{\"load\":[{\"marketId\":\"1.2\",\"book\":{\"runners\":[{\"selectionId\":5}]}}]}");
    EXPECT_TRUE(Json(answer("listMarketBook", bookRequest("\"1.999\""))).empty());
    // 1.125875153 was loaded before 1.2, so the order checked here can come only from the request.
    // The unknown id in the middle leaves no gap: the third id asked for is the second book
    // answered.
    Json both(answer("listMarketBook", bookRequest("\"1.2\",\"1.999\",\"1.125875153\"")));
    EXPECT_EQ(both("anon[1]/marketId"), "1.2");
    EXPECT_EQ(both("anon[2]/marketId"), "1.125875153");
    EXPECT_EQ(both.count("", "anon"), 2);
}

TEST_F(Books, AMoveBumpsTheVersionAndABadOneChangesNothing)
{
    exchange.markets("{\"load\":[{\"marketId\":\"1.7\",\"book\":{\"version\":40,\"runners\":[{"
                     "\"selectionId\":1},"
                     "{\"selectionId\":2}]}}]}");
    // One move that changes market fields and a runner counts as one step of the version, from 40
    // to 41. The runner is picked by its selectionId, and runner 1, which is not named, stays as
    // it was.
    exchange.markets(
        "{\"move\":[{\"marketId\":\"1.7\",\"book\":{\"betDelay\":5,\"inplay\":true,\"runners\":"
        "[{\"selectionId\":2,\"status\":\"REMOVED\",\"removalDate\":\"2026-01-01T12:00:00.000Z\","
        "\"ex\":{\"availableToLay\":[{\"price\":4.1,\"size\":12}]}}]}}]}");
    Json book(answer("listMarketBook", bookRequest("\"1.7\"")));
    EXPECT_EQ(book("anon/version"), "41");
    EXPECT_EQ(book("anon/betDelay"), "5");
    EXPECT_EQ(book("anon/inplay"), "true");
    // The move does not send this number. Two runners were loaded and one is now REMOVED, which
    // leaves 1.
    EXPECT_EQ(book("anon/numberOfActiveRunners"), "1");
    EXPECT_EQ(book("anon/runners[2]/status"), "REMOVED");
    EXPECT_EQ(book("anon/runners[2]/removalDate"), "2026-01-01T12:00:00.000Z");
    EXPECT_EQ(book("anon/runners[2]/ex/availableToLay/size"), "12.0");

    // The third entry starts with a valid suspension and ends with a bad selectionId. The status
    // read back afterwards must still be OPEN and the version 41, which shows that the valid half
    // was not applied either.
    const char* refused[] = {
        "{\"move\":[{\"marketId\":\"1.8\",\"book\":{}}]}",  // not held
        "{\"move\":[{\"marketId\":\"1.7\",\"book\":{\"runners\":[{\"selectionId\":1,\"ex\":"
        "{\"availableToBack\":[{\"price\":\"x\"}]}}]}}]}",  // a bad level
        "{\"move\":[{\"marketId\":\"1.7\",\"book\":{\"status\":\"SUSPENDED\"}},"
        "{\"marketId\":\"1.7\",\"book\":{\"runners\":[{\"selectionId\":-3}]}}]}",  // all or none
        "{\"load\":[{\"marketId\":\"1.9\",\"book\":{\"runners\":[]}}]}",           // no runners
        "{\"move\":[{\"marketId\":\"1.7\",\"book\":{\"totalMatched\":NaN}}]}",     // not JSON
    };
    for (const char* spec : refused) {
        SCOPED_TRACE(spec);
        EXPECT_NE(exchange.markets(spec).find("\"error\""), std::string::npos);
    }
    Json after(answer("listMarketBook", bookRequest("\"1.7\"")));
    EXPECT_EQ(after("anon/version"), "41");
    EXPECT_EQ(after("anon/status"), "OPEN");

    // Loaded again under its id, the market is new: no reply of the old one.
    exchange.markets(
        "{\"load\":[{\"marketId\":\"1.7\",\"book\":{\"version\":41,\"status\":\"INACTIVE\","
        "\"runners\":[{\"selectionId\":1}]}}]}");
    // The new market has version 41 again, the same as the old one. A reply kept by id and version
    // alone would still show OPEN and two runners here.
    Json reloaded(answer("listMarketBook", bookRequest("\"1.7\"")));
    EXPECT_EQ(reloaded("anon/status"), "INACTIVE");
    EXPECT_EQ(reloaded.count("anon", "runners"), 1);
}

TEST_F(Books, CatalogueAndEventsByEachFilter)
{
    // The dates expected below depend on this moment: the demo race starts ten minutes after it,
    // at 08:10, and the time ranges in the filters are chosen around it.
    exchange.clock("{\"freeze\":1800000000}");  // 2027-01-15T08:00:00Z
    exchange.markets("{\"demo\":true}");
    // The first filter names the later market first, to show that the answer follows the load
    // order and not the filter. The text queries differ in case from names such as "Northtown v
    // Southbury" and must match all the same.
    struct Case {
        const char* filter;
        const char* ids;  // the market ids found, in load order
    } cases[] = {
        {"{\"marketIds\":[\"1.200000001\",\"1.125875153\"]}", "1.125875153 1.200000001"},
        {"{\"eventTypeIds\":[\"1\"]}", "1.125818641 1.200000001"},
        {"{\"eventIds\":[\"29000001\"]}", "1.200000001"},
        {"{\"textQuery\":\"NORTHTOWN\"}", "1.200000001"},
        {"{\"textQuery\":\"riverside hcap\"}", "1.125875153"},
        {"{\"textQuery\":\"nothing here\"}", ""},
        {"{\"eventTypeIds\":[\"1\"],\"marketStartTime\":{\"from\":\"2027-01-15T09:00:00Z\","
         "\"to\":\"2027-01-16T00:00:00Z\"}}",
         "1.200000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Json found(answer("listMarketCatalogue",
                          std::string("{\"filter\":") + c.filter + ",\"maxResults\":100}"));
        std::string ids;
        // Positions count from 1. The ids are joined by single spaces, and an empty reply leaves
        // an empty string, which is what the query without a match expects.
        for (int i = 1; i <= found.count("", "anon"); ++i)
            ids += (i > 1 ? " " : "") + found("anon[" + std::to_string(i) + "]/marketId");
        EXPECT_EQ(ids, c.ids);
    }
    // The empty filter fits the whole demo set of three markets, so the single result is due to
    // maxResults.
    Json one(answer("listMarketCatalogue", "{\"filter\":{},\"maxResults\":1}"));
    EXPECT_EQ(one.count("", "anon"), 1);
    EXPECT_FALSE(one.has("//runners"));  // no projection: id, name and amount only

    // The catalogue load of one market, with every projection the client asks.
    Json race(answer(
        "listMarketCatalogue",
        "{ \"filter\": { \"marketIds\": [\"1.125875153\"] }, \"marketProjection\": [\"EVENT\","
        "\"MARKET_START_TIME\",\"MARKET_DESCRIPTION\",\"RUNNER_DESCRIPTION\",\"RUNNER_METADATA\","
        "\"EVENT_TYPE\"], \"maxResults\": 1, \"locale\": \"en\" }"));
    EXPECT_EQ(race("anon/marketStartTime"), "2027-01-15T08:10:00.000Z");
    EXPECT_EQ(race("anon/event/venue"), "Riverside");
    EXPECT_EQ(race("anon/eventType/id"), "7");
    EXPECT_EQ(race("anon/description/marketType"), "WIN");
    EXPECT_EQ(race.count("anon", "runners"), 6);
    EXPECT_EQ(race("anon/runners[1]/metadata/CLOTH_NUMBER"), "1");

    // Event type 1 has two markets, as the second case above shows. One event with one market
    // comes back, because the time window leaves the other out.
    Json events(answer("listEvents",
                       "{\"filter\":{\"eventTypeIds\":[\"1\"],\"marketStartTime\":{\"from\":"
                       "\"2027-01-15T00:00:00.000Z\",\"to\":\"2027-01-16T12:00:00.000Z\"}},"
                       "\"locale\":\"en\"}"));
    EXPECT_EQ(events.count("", "anon"), 1);
    EXPECT_EQ(events("anon/event/name"), "Northtown v Southbury");
    EXPECT_EQ(events("anon/marketCount"), "1");

    for (const char* bad :
         {"{\"maxResults\":10}", "{\"filter\":{},\"maxResults\":0}",
          "{\"filter\":{\"eventIds\":\"1\"},\"maxResults\":5}",
          "{\"filter\":{},\"maxResults\":5,\"marketProjection\":[\"EVERYTHING\"]}"}) {
        SCOPED_TRACE(bad);
        pelkHTTPRequest request;
        // A refusal with status 400 is still an answered request, so call returns true, and the
        // status and error code are read from the request itself.
        ASSERT_TRUE(call(request, "listMarketCatalogue", bad));
        EXPECT_EQ(request.getHttpStatus(), 400);
        EXPECT_EQ(request.reply.find("//errorCode")->getValue(), "INVALID_INPUT_DATA");
    }
}

TEST_F(Books, TheMenuIsBuiltFromTheMarketsGzippedAndCached)
{
    exchange.markets("{\"demo\":true}");
    // The menu file as the client fetches it; always gzipped here.
    auto fetch = [&] {
        // The request lives on the heap because its ownership passes to the Json returned, which
        // outlives this function.
        auto request = std::make_unique<pelkHTTPRequest>();
        request->addRequestHeader("X-Application", config.tradingKey());
        request->addRequestHeader("X-Authentication", token);
        request->addRequestHeader("Accept-Encoding", "gzip");
        // The ASSERT macros return without a value and cannot be used in a lambda that returns
        // Json. A failed fetch is recorded here, and the lambda goes on.
        EXPECT_TRUE(request->invokeRequest(
            config.endpoint(1) + "/exchange/betting/rest/v1/en/navigation/menu.json",
            pelkHTTPRequest::methodGet, nullptr));
        EXPECT_NE(request->getSocket()->getResponseHeaders().find("Content-Encoding: gzip"),
                  std::string::npos);
        return Json(std::move(request));
    };
    Json menu = fetch();
    EXPECT_EQ(menu("id"), "0");
    EXPECT_EQ(menu("children[1]/type"), "EVENT_TYPE");
    EXPECT_EQ(menu("children[1]/id"), "7");
    // The day's races come first, directly under the racing sport, then the
    // meeting with the same race below it.
    EXPECT_EQ(menu("children[1]/children[1]/type"), "RACE");
    EXPECT_EQ(menu("children[1]/children[1]/children/id"), "1.125875153");
    EXPECT_EQ(menu("children[1]/children[2]/type"), "EVENT");
    EXPECT_EQ(menu("children[1]/children[2]/children/type"), "RACE");
    EXPECT_EQ(menu("children[1]/children[2]/children/venue"), "Riverside");
    EXPECT_EQ(menu("children[1]/children[2]/children/children/type"), "MARKET");
    EXPECT_EQ(menu("children[1]/children[2]/children/children/id"), "1.125875153");
    EXPECT_EQ(menu("children[1]/children[2]/children/children/exchangeId"), "1");
    EXPECT_EQ(menu("children[2]/id"), "1");
    EXPECT_EQ(menu("children[2]/children[2]/children/type"), "MARKET");  // soccer: no race level

    // An unchanged menu is not built again; a change of the markets rebuilds it.
    fetch();
    fetch();
    // Three fetches have been made by now and count as one build. Removing a market below brings
    // the count to 2 and leaves 1.200000001 as the first market under the second sport.
    EXPECT_EQ(Json(exchange.menu(""))("builds"), "1");
    exchange.markets("{\"remove\":[\"1.125818641\"]}");
    EXPECT_EQ(fetch()("children[2]/children/children/id"), "1.200000001");
    EXPECT_EQ(Json(exchange.menu(""))("builds"), "2");

    // A tree the test posts is served as it is, until it is taken back.
    exchange.menu(
        "{\"menu\":{\"id\":0,\"name\":\"ROOT\",\"type\":\"GROUP\",\"children\":[{\"id\":4339,"
        "\"name\":\"Greyhound Racing\",\"type\":\"EVENT_TYPE\"}]}}");
    EXPECT_EQ(fetch()("children/name"), "Greyhound Racing");
    // Posting null drops the posted tree, and the racing sport built from the markets is first
    // again. The list posted last is refused, since a menu has to be an object.
    exchange.menu("{\"menu\":null}");
    EXPECT_EQ(fetch()("children[1]/id"), "7");
    EXPECT_NE(exchange.menu("{\"menu\":[1]}").find("\"error\""), std::string::npos);
}

TEST_F(Books, TheDemoDriftMovesPricesAndFillsBets)
{
    exchange.markets("{\"demo\":true}");
    // With matching switched off, the fill checked below must come from the drift itself. The bet
    // asks for 1000, the top of the price ladder.
    exchange.options("{\"matching\":false}");
    Json placed(answer("placeOrders", placement("1.200000001", 58806, "BACK", 10, 1000)));
    const std::string bet = placed("instructionReports/betId");
    Json before(answer("listMarketBook", bookRequest("\"1.200000001\",\"1.125818641\"")));
    exchange.markets("{\"drift\":60,\"seed\":7}");
    Json after(answer("listMarketBook", bookRequest("\"1.200000001\",\"1.125818641\"")));
    // A new version in either market is enough, so the check does not depend on how the steps are
    // spread over the two.
    EXPECT_TRUE(after("anon[1]/version") != before("anon[1]/version")
                || after("anon[2]/version") != before("anon[2]/version"));
    EXPECT_EQ(after("anon[1]/runners[3]/orders/betId"), bet);
    // How much of the 10 gets filled is left open; the test asks for some of it.
    EXPECT_GT(std::stod(after("anon[1]/runners[3]/orders/sizeMatched")), 0.0);
    EXPECT_EQ(after("anon[1]/runners[3]/matches/price"), "1000.0");  // fills at the bet's price
    EXPECT_NE(exchange.markets("{\"drift\":-1}").find("\"error\""), std::string::npos);
}

TEST_F(Books, TheDemoDriftKeepsEveryLadderOnThePriceSteps)
{
    for (int seed = 0; seed < 3; ++seed) {
        // One post clears the markets, loads the demo set and drifts it, so a seed does not start
        // from the prices the seed before left behind.
        exchange.markets(
            "{\"clear\":true,\"demo\":true,\"drift\":400,\"seed\":" + std::to_string(seed) + "}");
        Json books(answer("listMarketBook",
                          bookRequest("\"1.125875153\",\"1.125818641\",\"1.200000001\"")));
        // A market absent from the reply would give the loops below nothing to check, and they
        // would pass.
        ASSERT_EQ(books.count("", "anon"), 3);
        for (int m = 1; m <= 3; ++m) {
            const std::string market = "anon[" + std::to_string(m) + "]";
            for (int r = 1; r <= books.count(market, "runners"); ++r) {
                const std::string ex = market + "/runners[" + std::to_string(r) + "]/ex/";
                // The start values let a runner with an empty side pass the crossing check: no
                // backs leaves 0.0, below a real lay price, and no lays leaves 1e9, above a real
                // back price.
                double best[2] = {0.0, 1e9};  // highest back, lowest lay
                for (int side = 0; side < 2; ++side) {
                    const std::string name = side == 0 ? "availableToBack" : "availableToLay";
                    // ex ends in a slash so that level names can be appended to it. count takes
                    // the parent path and the child name apart, so the slash is cut off here.
                    for (int l = 1; l <= books.count(ex.substr(0, ex.size() - 1), name); ++l) {
                        const std::string level = ex + name + "[" + std::to_string(l) + "]/";
                        const double price = std::stod(books(level + "price"));
                        EXPECT_TRUE(onLadder(price))
                            << "seed " << seed << " " << level << " " << price;
                        EXPECT_GT(std::stod(books(level + "size")), 0.0) << level;
                        best[side] =
                            side == 0 ? std::max(best[side], price) : std::min(best[side], price);
                    }
                }
                EXPECT_LT(best[0], best[1]) << "crossed: seed " << seed << " " << ex;
            }
        }
    }
}

TEST_F(Books, AMarketNamedTwiceInOneRequestIsOneInFlight)
{
    exchange.markets("{\"demo\":true}");
    // The same id twice in one request must raise the market's count of calls in flight to 1 and
    // not to 2.
    answer("listMarketBook", bookRequest("\"1.200000001\",\"1.200000001\""));
    Json records(exchange.records());
    EXPECT_EQ(records("operations/listMarketBook/markets/1.200000001/max_in_flight"), "1");
    EXPECT_EQ(records("operations/listMarketBook/requests"), "1");
}

namespace {

// `exchange.py demo` as a child process, its standard output on a pipe.
class Demo {
public:
    explicit Demo(const std::vector<std::string>& arguments)
    {
        int out[2];
        // If no pipe can be made, both members keep -1, and the destructor has nothing to stop or
        // close.
        if (pipe(out) != 0)
            return;
        mPid = fork();
        if (mPid == 0) {
            dup2(out[1], 1);
            // Error output goes into the same pipe, so a message the demo prints on refusing to
            // start is part of the text the tests search.
            dup2(out[1], 2);
            close(out[0]);
            std::vector<std::string> all = {"python3", testsDir() + "/test_exchange/exchange.py",
                                            "demo"};
            all.insert(all.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            // The pointers refer into the strings of all, so the list has to be complete first: a
            // later insert could move the strings and leave argv dangling.
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("python3", argv.data());
            // Reached only if python3 could not be started. _exit skips the exit handlers and
            // stream buffers copied from the test process, which would otherwise run or be written
            // twice.
            _exit(127);
        }
        // The parent must give up its copy of the write end. While it stayed open, read would not
        // report the end of the output after the child ended.
        close(out[1]);
        mOut = out[0];
    }
    ~Demo()
    {
        // The test for a positive id matters: exitStatus sets mPid to -1 once the child is reaped,
        // and kill with -1 would signal every process the user may signal. The waitpid afterwards
        // keeps the stopped child from staying a zombie.
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
        if (mOut >= 0)
            close(mOut);
    }

    // Standard output until `last` appears or the process ends (or 30 s pass).
    std::string readUntil(const std::string& last)
    {
        const int64_t end = pelkClock::monotonicMilliseconds() + 30000;
        char buffer[4096];
        // mText keeps what earlier calls read, so a text that has already arrived is found without
        // reading again.
        while (mText.find(last) == std::string::npos && pelkClock::monotonicMilliseconds() < end) {
            pollfd p = {mOut, POLLIN, 0};
            // Waiting in slices of 200 ms brings the loop back to its deadline even when the child
            // prints nothing. An interrupted poll is simply tried again.
            if (poll(&p, 1, 200) <= 0)
                continue;
            const ssize_t n = read(mOut, buffer, sizeof buffer);
            if (n <= 0)
                break;
            mText.append(buffer, static_cast<size_t>(n));
        }
        // The text is returned whether or not the awaited part came, so callers have to look for
        // it themselves.
        return mText;
    }

    // The exit status once the process ended by itself.
    int exitStatus()
    {
        int status = 0;
        // This waits without a time limit, so it belongs after output that shows the process is
        // ending. Clearing mPid keeps the destructor from signalling an id that has been given
        // back to the system.
        waitpid(mPid, &status, 0);
        mPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t mPid = -1;
    int mOut = -1;
    std::string mText;
};

std::string after(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key);
    // In "user=ann password=x" the key "user=" ends at 5 and the next space is at 8, so 3
    // characters are returned. With no space or newline after the value, the length is huge and
    // substr stops at the end of the text.
    return at == std::string::npos
               ? ""
               : text.substr(at + key.size(),
                             text.find_first_of(" \n", at + key.size()) - at - key.size());
}

}  // namespace

TEST_F(Books, TheDemoPrintsAWorkingConfigurationAndServesItsSet)
{
    // The demo gets the directory that already holds the fixture's CA file, so the SSL_CERT_FILE
    // line it prints must name that same file.
    const std::string certs = TestExchange::caFile().substr(0, TestExchange::caFile().rfind('/'));
    const std::string conf = pelkDataDirectory() + "exchange.conf";
    std::filesystem::remove(conf);  // the fixture's own, which the demo would not replace
    Demo demo({"--dir", certs, "--config", conf, "--lifetime", "60"});
    const std::string printed = demo.readUntil("# ready\n");
    ASSERT_NE(printed.find("# ready"), std::string::npos) << printed;
    // Owner read and write and no other permission bit: the file carries the application keys.
    EXPECT_EQ(std::filesystem::status(conf).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NE(printed.find("SSL_CERT_FILE=" + TestExchange::caFile()), std::string::npos);

    // The printed lines are the file: the client reads it as it is.
    config = ngExchangeConfig::load();
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_NE(printed.find("appkey.trading=" + config.tradingKey() + "\n"), std::string::npos);
    pelkHTTPRequest login;
    login.addRequestHeader("X-Application", config.tradingKey());
    // User and password are taken from the printed text, so the login also shows that those lines
    // are right.
    login.setParameter("username", after(printed, "user="));
    login.setParameter("password", after(printed, "password="));
    ASSERT_TRUE(login.invokeRequest("https://" + config.identityHost("uk") + "/api/login",
                                    pelkHTTPRequest::methodPost, nullptr));
    ASSERT_EQ(login.reply.find("//status")->getValue(), "SUCCESS");
    token = login.reply.find("//token")->getValue();

    Json catalogue(answer("listMarketCatalogue",
                          "{\"filter\":{},\"maxResults\":10,\"marketProjection\":[\"EVENT\"]}"));
    EXPECT_EQ(catalogue.count("", "anon"), 3);
    Json books(
        answer("listMarketBook", bookRequest("\"1.125875153\",\"1.125818641\",\"1.200000001\"")));
    EXPECT_EQ(books.count("", "anon"), 3);
    EXPECT_EQ(books.count("anon[1]", "runners"), 6);
    EXPECT_EQ(books("anon[1]/status"), "OPEN");
    EXPECT_EQ(books.count("anon[3]", "runners"), 3);
}

TEST_F(Books, TheDemoReplacesOnlyAConfigurationItWroteItself)
{
    const std::string certs = TestExchange::caFile().substr(0, TestExchange::caFile().rfind('/'));
    const std::string conf = pelkDataDirectory() + "exchange.conf";  // the user's own file
    const std::string before = readFile(conf);
    Demo demo({"--dir", certs, "--config", conf, "--lifetime", "60"});
    // The "# ready" line is not expected here. The read ends when the demo exits and its end of
    // the pipe closes, and what it printed until then holds the reason.
    const std::string printed = demo.readUntil("# ready\n");
    EXPECT_NE(demo.exitStatus(), 0);
    EXPECT_NE(printed.find("was not written by the demo"), std::string::npos) << printed;
    // The content is compared as a whole with what was read before the demo started, so even a
    // partial write would show.
    EXPECT_EQ(readFile(conf), before);
}
