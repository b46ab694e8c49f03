// A followed market's catalogue load: naming, runner metadata across two
// loads, the Asian handicap suffix, the runner order, the lock state of every
// outcome, the request body, and the market's own loading routine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "market/market.h"
#include "tests/exchange/client_fixture.h"

namespace {

// Loads catalogue replies into followed markets and checks which fields a load writes, keeps or
// resets. The field tests put one JSON entry through loadEntry, which escapes it, scripts it at
// the exchange and calls the client's getMarket. A market that goes in with one hold or none comes
// back held once on 0, so a test reads the fields and then unlocks; after a failure it comes back
// without that hold. The last tests compare the request body and the number of requests with what
// the exchange recorded.
constexpr const char* kCataloguePath = "/exchange/betting/rest/v1.0/listMarketCatalogue/";

// Builds the members of a scripted reply. The JSON travels as a string inside other JSON, so each
// quote and backslash gets a backslash in front: {"a":1} becomes "body":"{\"a\":1}","times":1.
std::string scripted(const std::string& json)
{
    std::string escaped;
    for (char c : json) {
        // A raw line break is not allowed inside a JSON string, and between the tokens of these
        // texts it carries no meaning.
        if (c == '\n')
            continue;  // the layout of the texts below
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return "\"body\":\"" + escaped + "\",\"times\":1";
}

class Catalogue : public ClientTest {
protected:
    void SetUp() override
    {
        // The tests compare times with fixed epoch seconds, so the zone is pinned to UTC before
        // the client is set up; tzset makes the C library read the new value.
        setenv("TZ", "UTC0", 1);
        tzset();
        ClientTest::SetUp();
        ASSERT_EQ(login(), 0);
    }

    // A followed market, locked once by this thread.
    pelkMarket* follow(int number) { return client->marketFind("test", number, 1, true); }

    void reply(const std::string& json) { exchange.script(kCataloguePath, scripted(json)); }

    int load(pelkMarket* market)
    {
        int code = 0;
        std::string text;
        return client->getMarket(market, code, text);
    }

    // Loads `entry` (one catalogue element) into the market; 0 leaves it
    // locked once.
    int loadEntry(pelkMarket* market, const std::string& entry)
    {
        // The exchange answers with an array, so the single entry is wrapped in one; a bare object
        // would be refused with -4.
        reply("[" + entry + "]");
        return load(market);
    }
};

// For event types 7 and 4339 the name is the market name plus the venue, if there is one, and the
// type comes from the description. For event type 1 the event's name becomes the name and the
// market name becomes the type. Without a market name the old name stays and the type is the
// description's, whatever the sport.
TEST_F(Catalogue, NamesFollowTheSport)
{
    struct Case {
        const char* label;
        const char* entry;
        const char* name;
        const char* type;
    } cases[] = {
        {"horse racing with venue",
         R"({"marketId":"1.101","marketName":"2m Hcap Chs","eventType":{"id":"7"},
             "event":{"name":"Chelt 14th Dec","venue":"Cheltenham"},"description":{"marketType":"WIN"}})",
         "2m Hcap Chs Cheltenham", "WIN"},
        {"greyhounds with venue",
         R"({"marketId":"1.102","marketName":"A1 480m","eventType":{"id":"4339"},
             "event":{"name":"Romf 14th Dec","venue":"Romford"},"description":{"marketType":"WIN"}})",
         "A1 480m Romford", "WIN"},
        {"soccer",
         R"({"marketId":"1.103","marketName":"Match Odds","eventType":{"id":"1"},
             "event":{"name":"Arsenal v Chelsea"},"description":{"marketType":"MATCH_ODDS"}})",
         "Arsenal v Chelsea", "Match Odds"},
        {"racing without venue",
         R"({"marketId":"1.104","marketName":"2m Hcap Chs","eventType":{"id":"7"},
             "event":{"name":"Chelt"},"description":{"marketType":"WIN"}})",
         "2m Hcap Chs", "WIN"},
        {"neither name",
         R"({"marketId":"1.105","eventType":{"id":"7"},"event":{"name":"Chelt"},
             "description":{"marketType":"PLACE"}})",
         "before", "PLACE"},
        {"soccer without market name",
         R"({"marketId":"1.106","eventType":{"id":"1"},"event":{"name":"Arsenal v Chelsea"},
             "description":{"marketType":"MATCH_ODDS"}})",
         "before", "MATCH_ODDS"},
    };
    // Has to run in step with the ids in the table, 1.101 to 1.106, because an entry for another
    // market is refused.
    int number = 101;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pelkMarket* market = follow(number++);
        ASSERT_NE(market, nullptr);
        // A name no reply contains, so the last two rows can show that the load left it alone.
        market->set_mName("before");
        ASSERT_EQ(loadEntry(market, c.entry), 0);
        EXPECT_EQ(market->marketLock.heldDepth(), 1);
        EXPECT_EQ(market->mName.peek(), c.name);
        EXPECT_EQ(market->getMarketType(), c.type);
        market->unlock();
    }
}

// Puts a value in each header field and checks where it lands, then loads a sparse entry into a
// second market to see the fallbacks.
TEST_F(Catalogue, HeaderFieldsFromAFullEntry)
{
    pelkMarket* market = follow(200);
    ASSERT_EQ(
        loadEntry(
            market,
            R"({"marketId":"1.200","marketName":"5f Mdn","marketStartTime":"2026-12-14T13:30:00.000Z",
        "eventType":{"id":"7"},"event":{"id":"31.42","name":"Kemp","countryCode":"GB","timezone":"Europe/London",
        "venue":"Kempton","openDate":"2026-12-14T12:00:00.000Z"},
        "description":{"bspMarket":true,"discountAllowed":true,"marketBaseRate":5.0,"rulesHasDate":true,
        "suspendTime":"2026-12-14T13:31:00.000Z","marketType":"WIN","rules":"Rules text","turnInPlayEnabled":true}})"),
        0);
    EXPECT_TRUE(market->catalogueLoaded);
    EXPECT_EQ(market->parentEventId, 0);  // "31_42" is no event number: never cut to 31
    EXPECT_EQ(market->eventTypeId, 7);
    EXPECT_TRUE(market->bspMarket);
    EXPECT_TRUE(market->discountAllowed);
    EXPECT_FLOAT_EQ(market->mMarketBaseRate.peek(), 5.0f);
    EXPECT_TRUE(market->mMarketDescriptionHasDate.peek());
    // 13:30 UTC on the day of the reply. The suspend time below is one minute later, hence 60
    // more.
    EXPECT_EQ(market->mMarketTime.peek(), 1797255000);
    EXPECT_EQ(market->mMarketDisplayTime.peek(), 1797255000);
    EXPECT_EQ(market->mMarketSuspendTime.peek(), 1797255060);
    EXPECT_EQ(market->mCountryISO3.peek(), "GB");
    EXPECT_EQ(market->mTimezone.peek(), "Europe/London");
    EXPECT_EQ(market->mMarketDescription.peek(), "Rules text");
    EXPECT_EQ(market->inPlayText, "true");
    EXPECT_EQ(market->mName.peek(), "5f Mdn Kempton");
    market->unlock();

    // Without a start time the event's open date is the market's time.
    pelkMarket* other = follow(201);
    ASSERT_EQ(
        loadEntry(other, R"({"marketId":"1.201","event":{"openDate":"2026-12-14T12:00:00.000Z"}})"),
        0);
    EXPECT_EQ(other->mMarketTime.peek(), 1797249600);
    // This entry has no description, so the suspend time is 0 and does not follow the open date.
    EXPECT_EQ(other->mMarketSuspendTime.peek(), 0);
    other->unlock();
}

// One element of a runners array. The metadata values are strings even where they are numbers, so
// the load has to convert those that land in numeric fields.
constexpr const char* kFullRunner =
    R"({"selectionId":11,"runnerName":"Kauto Star","handicap":0,"sortPriority":1,
    "metadata":{"COLOURS_FILENAME":"c11.jpg","COLOURS_DESCRIPTION":"Blue","TRAINER_NAME":"P Nicholls",
    "AGE":"5","WEIGHT_VALUE":"140","WEIGHT_UNITS":"pounds","FORM":"1-21","WEARING":"visor","OWNER_NAME":"C Smith",
    "JOCKEY_NAME":"R Walsh","COLOUR_TYPE":"b","SEX_TYPE":"g","BRED":"FR","DAYS_SINCE_LAST_RUN":"21",
    "JOCKEY_CLAIM":"3","CLOTH_NUMBER":"4","STALL_DRAW":"7","FORECASTPRICE_NUMERATOR":"9","OFFICIAL_RATING":"170",
    "SIRE_NAME":"Village Star","SIRE_YEAR_BORN":"1993","SIRE_BRED":"FR","DAM_NAME":"Kauto Relka",
    "DAM_YEAR_BORN":"1994","DAM_BRED":"FR","DAMSIRE_NAME":"Port Etienne","DAMSIRE_YEAR_BORN":"1985",
    "DAMSIRE_BRED":"FR"}})";

// The first load fills the runner from a full entry. The second sends a sparse one for the same
// selection, and values that are missing, empty or the text "null" must not wipe what the first
// stored.
TEST_F(Catalogue, RunnerMetadataAcrossTwoLoads)
{
    pelkMarket* market = follow(300);
    // Ends inside the open runners array; each use adds a runner and the closing "]}".
    const std::string head =
        R"({"marketId":"1.300","eventType":{"id":"7"},"event":{"countryCode":"GB"},"runners":[)";
    ASSERT_EQ(loadEntry(market, head + kFullRunner + "]}"), 0);
    pelkRunners& runner = market->runners.at("11-0");
    EXPECT_EQ(runner.selectionId.peek(), "11-0");
    EXPECT_EQ(runner.name.peek(), "Kauto Star");
    EXPECT_EQ(runner.silksURL.peek(), "c11.jpg");
    EXPECT_EQ(runner.silksText.peek(), "Blue");
    EXPECT_EQ(runner.trainerName.peek(), "P Nicholls");
    // Joined from three keys: AGE "5" gives "5 years", WEIGHT_VALUE "140" and WEIGHT_UNITS
    // "pounds" give "140pounds", and " / " stands between them only when both parts exist.
    EXPECT_EQ(runner.ageWeight.peek(), "5 years / 140pounds");
    EXPECT_EQ(runner.form.peek(), "1-21");
    EXPECT_EQ(runner.wearing.peek(), "visor");
    EXPECT_EQ(runner.ownerName.peek(), "C Smith");
    EXPECT_EQ(runner.jockeyName.peek(), "R Walsh");
    EXPECT_EQ(runner.colour.peek(), "b");
    EXPECT_EQ(runner.sex.peek(), "g");
    EXPECT_EQ(runner.bred.peek(), "FR");
    EXPECT_EQ(runner.daysSince.peek(), 21);
    EXPECT_EQ(runner.jockeyClaim.peek(), 3);
    EXPECT_EQ(runner.saddleCloth.peek(), 4);
    EXPECT_EQ(runner.stallDraw.peek(), 7);
    EXPECT_EQ(runner.forecastPriceNumerator.peek(), 9);
    EXPECT_EQ(runner.officialRating.peek(), 170);
    EXPECT_EQ(runner.sire.name, "Village Star");
    EXPECT_EQ(runner.sire.yearBorn, "1993");
    EXPECT_EQ(runner.dam.name, "Kauto Relka");
    EXPECT_EQ(runner.damSire.bred, "FR");

    // "null" form and jockey, an empty AGE alone and absent keys change nothing.
    market->unlock();
    // The market goes in unlocked here and still comes back held once, which the unlock at the end
    // of the test gives back.
    ASSERT_EQ(loadEntry(market, head + R"({"selectionId":11,"runnerName":"Kauto Star","metadata":
        {"FORM":"null","JOCKEY_NAME":"null","AGE":"","TRAINER_NAME":""}}]})"),
              0);
    pelkRunners& again = market->runners.at("11-0");
    EXPECT_EQ(again.form.peek(), "1-21");
    EXPECT_EQ(again.jockeyName.peek(), "R Walsh");
    EXPECT_EQ(again.ageWeight.peek(), "5 years / 140pounds");
    EXPECT_EQ(again.trainerName.peek(), "P Nicholls");
    EXPECT_EQ(again.officialRating.peek(), 170);
    market->unlock();
}

// Each runner has a different part of the age and weight text: age alone, weight alone, and an
// empty age with a weight that has no units, which gives an empty text.
TEST_F(Catalogue, AgeAndWeightTextsAndNoSilksInTheUS)
{
    pelkMarket* market = follow(310);
    ASSERT_EQ(
        loadEntry(
            market,
            R"({"marketId":"1.310","eventType":{"id":"7"},"event":{"countryCode":"US"},"runners":[
        {"selectionId":1,"sortPriority":1,"metadata":{"AGE":"6","COLOURS_FILENAME":"c1.jpg"}},
        {"selectionId":2,"sortPriority":2,"metadata":{"WEIGHT_VALUE":"140","WEIGHT_UNITS":"pounds"}},
        {"selectionId":3,"sortPriority":3,"metadata":{"AGE":"","WEIGHT_VALUE":"9"}}]})"),
        0);
    EXPECT_EQ(market->runners.at("1-0").ageWeight.peek(), "6 years");
    // The reply does name a silks file for this runner. With country code US it is not stored,
    // while the same key in the GB entry of the previous test is.
    EXPECT_EQ(market->runners.at("1-0").silksURL.peek(), "");
    EXPECT_EQ(market->runners.at("2-0").ageWeight.peek(), "140pounds");
    EXPECT_EQ(market->runners.at("3-0").ageWeight.peek(), "");
    market->unlock();
}

// The suffix has to be added to the name from the reply and not to the stored one, or the second
// pass would give "Team A +1.5 +1.5". A whole number gets one decimal, so 2 becomes "+2.0", a
// positive value gets a plus sign, and zero is written "-0".
TEST_F(Catalogue, AsianHandicapSuffixDoesNotAccumulate)
{
    pelkMarket* market = follow(320);
    const std::string entry = R"({"marketId":"1.320","eventType":{"id":"1"},
        "description":{"bettingType":"ASIAN_HANDICAP_DOUBLE_LINE"},"runners":[
        {"selectionId":1,"runnerName":"Team A","handicap":1.5,"sortPriority":1},
        {"selectionId":2,"runnerName":"Team A","handicap":-0.25,"sortPriority":2},
        {"selectionId":3,"runnerName":"Team A","handicap":2,"sortPriority":3},
        {"selectionId":4,"runnerName":"Team A","handicap":0,"sortPriority":4}]})";
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(loadEntry(market, entry), 0);
        // The key ends in "-0" although the handicap is 1.5: the handicap shows in the name and
        // the handicap field, not in the key.
        EXPECT_EQ(market->runners.at("1-0").name.peek(), "Team A +1.5");
        EXPECT_EQ(market->runners.at("2-0").name.peek(), "Team A -0.25");
        EXPECT_EQ(market->runners.at("3-0").name.peek(), "Team A +2.0");
        EXPECT_EQ(market->runners.at("4-0").name.peek(), "Team A -0");
        EXPECT_DOUBLE_EQ(market->runners.at("2-0").handicap.peek(), -0.25);
        market->unlock();
    }
}

// The first load fixes the order and a later one leaves it alone, even when its sort priorities
// differ. Runners, by contrast, are merged: new ones are added and those the reply no longer lists
// stay.
TEST_F(Catalogue, RunnerOrderIsTheFirstLoads)
{
    pelkMarket* market = follow(330);
    // Listed out of order: positions follow the sort priority.
    ASSERT_EQ(loadEntry(market, R"({"marketId":"1.330","runners":[
        {"selectionId":12,"runnerName":"Second","sortPriority":2},
        {"selectionId":11,"runnerName":"First","sortPriority":1}]})"),
              0);
    // Positions count from 0 while sort priorities start at 1, so selection 11 with priority 1 is
    // at position 0.
    const OVRunnerOrder first{{0, "11-0"}, {1, "12-0"}};
    EXPECT_EQ(market->catalogueOrder, first);
    market->unlock();

    ASSERT_EQ(loadEntry(market, R"({"marketId":"1.330","runners":[
        {"selectionId":13,"runnerName":"Newcomer","sortPriority":1},
        {"selectionId":11,"runnerName":"First","sortPriority":2}]})"),
              0);
    // Selection 13 came with priority 1 but gets no position; it is found only in `runners`, which
    // now holds three.
    EXPECT_EQ(market->catalogueOrder, first);
    EXPECT_EQ(market->runners.size(), 3u);
    EXPECT_EQ(market->runners.at("13-0").name.peek(), "Newcomer");
    EXPECT_EQ(market->runners.at("12-0").name.peek(), "Second");  // never removed
    market->unlock();
}

// An empty array is a successful load, unlike an empty object. It clears the header fields checked
// first below, while the name, country, rules text, time zone, runners and order keep what the
// full entry gave them.
TEST_F(Catalogue, EmptyArrayResetsTheHeaderAndKeepsTheRest)
{
    pelkMarket* market = follow(400);
    ASSERT_EQ(
        loadEntry(
            market,
            R"({"marketId":"1.400","marketName":"R1","marketStartTime":"2026-12-14T13:30:00.000Z",
        "eventType":{"id":"7"},"event":{"id":"5","countryCode":"GB","timezone":"Europe/London","venue":"Ascot"},
        "description":{"bspMarket":true,"discountAllowed":true,"marketBaseRate":5,"marketType":"WIN","rules":"R",
        "turnInPlayEnabled":true,"suspendTime":"2026-12-14T13:31:00.000Z"},
        "runners":[{"selectionId":11,"runnerName":"A","sortPriority":1}]})"),
        0);
    // Neither of these two values comes from the entry above, so they are set by hand to make
    // their reset visible.
    market->set_mCurrencyCode("GBP");
    market->inPlaySince = 99;
    // Cleared so that the true below can only come from the second load.
    market->catalogueLoaded = false;
    market->unlock();

    reply("[]");
    ASSERT_EQ(load(market), 0);
    EXPECT_EQ(market->marketLock.heldDepth(), 1);
    EXPECT_TRUE(market->catalogueLoaded);
    EXPECT_EQ(market->parentEventId, 0);
    EXPECT_EQ(market->eventTypeId, 0);
    EXPECT_FALSE(market->bspMarket);
    EXPECT_FALSE(market->discountAllowed);
    EXPECT_EQ(market->mMarketBaseRate.peek(), 0.0f);
    EXPECT_EQ(market->mMarketTime.peek(), 0);
    EXPECT_EQ(market->mMarketDisplayTime.peek(), 0);
    EXPECT_EQ(market->mMarketSuspendTime.peek(), 0);
    EXPECT_EQ(market->inPlaySince, 0);
    EXPECT_EQ(market->getMarketType(), "");
    EXPECT_EQ(market->mCurrencyCode.peek(), "");
    EXPECT_EQ(market->inPlayText, "false");
    EXPECT_EQ(market->mName.peek(), "R1 Ascot");
    EXPECT_EQ(market->mCountryISO3.peek(), "GB");
    EXPECT_EQ(market->mMarketDescription.peek(), "R");
    EXPECT_EQ(market->mTimezone.peek(), "Europe/London");
    EXPECT_EQ(market->runners.size(), 1u);
    EXPECT_EQ(market->catalogueOrder.size(), 1u);
    market->unlock();
}

// Every failure comes back unlocked with the market as it was.
TEST_F(Catalogue, FailuresLeaveTheMarketUnlockedAndUnchanged)
{
    // Each row uses either a scripted reply or a fault, and the other stays empty. A reply that
    // arrives but cannot be used for this market gives -4; a connection that breaks gives -3 and a
    // message.
    struct Case {
        const char* label;
        std::string script;  // a scripted reply, or empty
        std::string fault;   // a fault of the operation, or empty
        int expected;
    } cases[] = {
        {"object instead of array", scripted(R"({"marketId":"1.500","marketName":"X"})"), "", -4},
        {"empty object", scripted("{}"), "", -4},
        {"another market's entry",
         scripted(R"([{"marketId":"1.999","marketName":"X","runners":[{"selectionId":7}]}])"), "",
         -4},
        {"this number on another exchange", scripted(R"([{"marketId":"2.500","marketName":"X"}])"),
         "", -4},
        {"unparsable", "", R"({"op":"listMarketCatalogue","kind":"malformed_json"})", -4},
        {"error object with 400", "",
         R"({"op":"listMarketCatalogue","kind":"status","status":400,"body":"json"})", -4},
        {"connection reset", "", R"({"op":"listMarketCatalogue","kind":"reset"})", -3},
    };
    // One market serves all the rows, so a change that any row let through would still be there in
    // the checks of the rows after it.
    pelkMarket* market = follow(500);
    market->set_mName("kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.script.empty())
            exchange.script(kCataloguePath, c.script);
        if (!c.fault.empty())
            exchange.faults(c.fault);
        int code = 0;
        std::string text;
        EXPECT_EQ(client->getMarket(market, code, text), c.expected);
        EXPECT_EQ(market->marketLock.heldDepth(), 0);
        if (c.expected == -3) {
            EXPECT_FALSE(text.empty());
        }
        EXPECT_FALSE(market->catalogueLoaded);
        EXPECT_EQ(market->mName.peek(), "kept");
        // The failed load took the hold away, so it is taken again for the next row; after the
        // last row the unlock below the loop gives it back.
        market->lock();
    }
    market->unlock();

    // A market of exchange 2: no pooled request, -2, unlocked.
    pelkMarket* second = client->marketFind("test", 502, 2, true);
    ASSERT_NE(second, nullptr);
    int secondCode = 0;
    std::string secondText;
    EXPECT_EQ(client->getMarket(second, secondCode, secondText), -2);
    EXPECT_EQ(second->marketLock.heldDepth(), 0);

    // Not logged in: -1, unlocked, no request.
    const int before = requests();
    // The new client has not logged in, and its market has to come from it; the markets found
    // earlier are not used after this.
    renewClient();
    pelkMarket* fresh = follow(501);
    int code = 0;
    std::string text;
    EXPECT_EQ(client->getMarket(fresh, code, text), -1);
    EXPECT_EQ(fresh->marketLock.heldDepth(), 0);
    EXPECT_EQ(requests(), before);
}

// A caller holding the market twice gets one hold released: the market
// stays held by it during the call, and comes back held twice on 0, once on
// a failure.
TEST_F(Catalogue, HeldTwiceIsReleasedOnce)
{
    pelkMarket* market = follow(130);
    // The second hold; follow already left the first.
    market->lock();
    reply("[]");
    ASSERT_EQ(load(market), 0);
    // One hold is released for the request and taken again on success: 2, 1, 2. The failure
    // further down stops halfway, at 1.
    EXPECT_EQ(market->marketLock.heldDepth(), 2);
    EXPECT_TRUE(market->catalogueLoaded);
    exchange.script(kCataloguePath, scripted("{}"));
    EXPECT_EQ(load(market), -4);
    EXPECT_EQ(market->marketLock.heldDepth(), 1);
    market->unlock();
    EXPECT_EQ(market->marketLock.heldDepth(), 0);
}

TEST_F(Catalogue, RequestBody)
{
    pelkMarket* market = follow(123);
    reply("[]");
    ASSERT_EQ(load(market), 0);
    market->unlock();
    std::string body;
    // Recorded requests are numbered from 1, so the count is also the number of the newest one,
    // the load just made.
    const std::vector<std::string> head = headLines(requests(), &body);
    ASSERT_FALSE(head.empty());
    EXPECT_EQ(head[0], "POST /exchange/betting/rest/v1.0/listMarketCatalogue/ HTTP/1.1");
    // The text is compared whole, so spacing and the order of the projections count too. The id is
    // built from exchange 1 and number 123.
    EXPECT_EQ(
        body,
        R"({ "filter": { "marketIds": ["1.123"] }, "marketProjection": [)"
        R"("EVENT","MARKET_START_TIME","MARKET_DESCRIPTION","RUNNER_DESCRIPTION","RUNNER_METADATA","EVENT_TYPE")"
        R"(], "maxResults": 1, "locale": "en" })");
}

// The market's own loading routine reaches the exchange through the
// installed entry, once.
TEST_F(Catalogue, MarketLoadingRoutineUsesTheInstalledEntry)
{
    // The catalogue is put into the test exchange's own data here, not scripted as a single reply.
    exchange.markets(R"({"load":[{"marketId":"1.700","catalogue":{"marketName":"Match Odds",
        "eventType":{"id":"1","name":"Soccer"},"event":{"id":"900","name":"Arsenal v Chelsea","countryCode":"GB"},
        "runners":[{"selectionId":11,"runnerName":"Arsenal"}]}}]})");
    pelkMarket* market = follow(700);
    const int before = count("listMarketCatalogue");
    ASSERT_EQ(market->getMarket(), 0);
    EXPECT_EQ(market->marketLock.heldDepth(), 1);
    EXPECT_EQ(count("listMarketCatalogue"), before + 1);
    EXPECT_EQ(market->mName.peek(), "Arsenal v Chelsea");
    EXPECT_EQ(market->parentEventId, 900);
    // The second call succeeds without a request: the count stays at one above `before`.
    ASSERT_EQ(market->getMarket(), 0);
    EXPECT_EQ(count("listMarketCatalogue"), before + 1);
    market->unlock();
}

// The call reports success, sends nothing and leaves the caller's code at the 7 it was given.
TEST_F(Catalogue, GetMarketsDoesNothing)
{
    int code = 7;
    std::string text = "x";
    const int before = requests();
    EXPECT_EQ(client->getMarkets(1, "\"1.1\"", code, text), 0);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(requests(), before);
}

}  // namespace
