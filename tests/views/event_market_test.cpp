// The event view against the test exchange's catalogue: the whole reply of
// an event of five markets, the marks left on the markets, and the failures.
#include <gtest/gtest.h>

#include <string>

#include "views/event_market.h"
#include "foundation/clock.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";

// Compared byte for byte, so even a change of case in a message fails a test.
std::string failure(const std::string& text)
{
    return "<OVR><ErrorCode>-1</ErrorCode><ErrorText>" + text + "</ErrorText></OVR>";
}

// Leaves the element open, so that the caller appends the runners, if it expects some, and the
// closing tag. The selection count is fixed at 2, also for 901 with its three runner elements.
std::string marketHead(int id, const std::string& name, bool anotherTab, int column)
{
    return "<gsmMarket><gsmMarketId>" + std::to_string(id)
           + "</gsmMarketId><gsmExchangeId>1</gsmExchangeId><gsmMarketName><![CDATA[" + name
           + "]]></gsmMarketName><gsmMarketState>open</gsmMarketState><gsmMarketOpenOnAnotherTab>"
           + (anotherTab ? "true" : "false") + "</gsmMarketOpenOnAnotherTab><gsmLadderIndex>"
           + std::to_string(column) + "</gsmLadderIndex><gsmSelectionCount>2</gsmSelectionCount>";
}

// The hide flag stands before the market element, not inside it, and no runners follow the head.
std::string hidden(int id, const std::string& name, bool anotherTab, int column)
{
    return "<gsmHideSelections>true</gsmHideSelections>" + marketHead(id, name, anotherTab, column)
           + "</gsmMarket>";
}

std::string runner(const std::string& id, const std::string& name, int number)
{
    return "<gsmRunner><gsmRunnerId>" + id + "</gsmRunnerId><gsmRunnerName><![CDATA[" + name
           + "]]></gsmRunnerName><gsmRunnerNumber>" + std::to_string(number)
           + "</gsmRunnerNumber></gsmRunner>";
}

class EventMarket : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // Poll times in these tests are set and checked relative to kNow, so the exchange's clock
        // is held at that same instant.
        exchange.clock(R"({"freeze":)" + std::to_string(kNow) + "}");
    }

    // Event 900 "A v B": five soccer markets starting in an hour.
    void loadEvent()
    {
        const std::string event = R"("eventType":{"id":"1","name":"Soccer"},)"
                                  R"("event":{"id":"900","name":"A v B"})";
        // Starts with a comma because it is appended straight after the event fragment. These
        // runners have no names, which is enough for markets that the reply shows hidden.
        const std::string two = R"(,"runners":[{"selectionId":1},{"selectionId":2}])";
        load(
            R"({"marketId":"1.901","catalogue":{"marketName":"Match Odds",)" + event
            + R"(,"runners":[{"selectionId":11,"runnerName":"Home","metadata":{"STALL_DRAW":"3"}},)"
              R"({"selectionId":12,"runnerName":"Away"},{"selectionId":13,"runnerName":"The Draw"}]}},)"
              R"({"marketId":"1.902","catalogue":{"marketName":"Correct Score",)"
            + event + two + "}},"
            + R"({"marketId":"1.903","catalogue":{"marketName":"Over/Under 2.5 Goals",)" + event
            + two + "}}," + R"({"marketId":"1.904","catalogue":{"marketName":"Total Goals",)"
            + event + two + "}}," + R"({"marketId":"1.905","catalogue":{"marketName":"Half Time",)"
            + event + two + "}}");
    }

    // Returns how many holds on the market's lock remain besides the one marketFind takes here, or
    // -1 if the market is not cached. A lock left behind once by the view on this thread would
    // read as depth 2 and return 1; 0 means it was released.
    int holds(int number)
    {
        pelkMarket* market = client->marketFind("test", number, 1, false);
        if (!market)
            return -1;
        const int depth = market->marketLock.heldDepth() - 1;
        market->unlock();
        return depth;
    }
};

// Derives from ViewsTest directly, so the frozen clock and the event's markets of EventMarket are
// not set up here.
class LoggedOutEventMarket : public ViewsTest {
protected:
    bool logIn() const override { return false; }
};

TEST_F(EventMarket, WholeReplyAndTheMarksLeft)
{
    loadEvent();
    // 902 is followed, shown and polled two seconds ago in another tab.
    pelkMarket* other = follow(902);
    ASSERT_NE(other, nullptr);
    other->eventViewState = 1;
    other->eventShown = true;
    other->lastBrowserPoll = kNow - 2;
    // follow hands the market back locked, so it is released before the view runs.
    other->unlock();

    // The expected order is 901, 903, 902, 904, 905, which is not the order of loading. The
    // requested 901 and the first hidden market, 903, both get column 1; the others take 2, 3 and
    // 4, matching the ladder count of 4. Only 902, with its recent poll, is reported open on
    // another tab.
    const std::string reply = ovviews::getEventMarketInfo(0, 901, 1, 1700, 900);
    EXPECT_EQ(reply,
              kHead
                  + "<gsmEventInfo><gsmEventId>900</gsmEventId><gsmEventName><![CDATA[A v B]]>"
                    "</gsmEventName><gsmEventTime><![CDATA[15:40]]></gsmEventTime><gsmLadderCount>4"
                    "</gsmLadderCount><gsmMarketCount>5</gsmMarketCount><gsmLadderSelection>"
                    "<marketId>901</marketId><exchangeId>1</exchangeId><selectionId>11"
                    "</selectionId><asianLineId>0</asianLineId><selectionName><![CDATA[Home]]>"
                    "</selectionName><selectionSilk><![CDATA[]]></selectionSilk>"
                    "</gsmLadderSelection>"
                  + marketHead(901, "Match Odds", false, 1) + runner("901_0_11", "Home", 3)
                  + runner("901_0_12", "Away", 0) + runner("901_0_13", "The Draw", 0)
                  + "</gsmMarket>" + hidden(903, "Over/Under 2.5 Goals", false, 1)
                  + hidden(902, "Correct Score", true, 2) + hidden(904, "Total Goals", false, 3)
                  + hidden(905, "Half Time", false, 4)
                  + "<gsmMarketList>901,903,902,904,905</gsmMarketList></gsmEventInfo></OVR>");
    EXPECT_TRUE(parses(reply));

    pelkMarket* requested = follow(901);
    ASSERT_NE(requested, nullptr);
    // Depth 1 is the hold just taken by follow, so the view has kept none of its own.
    EXPECT_EQ(requested->marketLock.heldDepth(), 1);
    EXPECT_TRUE(requested->eventShown);
    EXPECT_FALSE(requested->eventCatalogueToLoad);  // its runners were written
    EXPECT_EQ(requested->eventViewState, 1);
    // A minute old is well past the five seconds within which the event poll reports a market as
    // open on another tab.
    EXPECT_EQ(requested->lastBrowserPoll, kNow - 60);
    requested->unlock();
    other = follow(902);
    // 902 was set to state 1 and shown before the call; as a hidden market of the event it moves
    // to 2 and is no longer shown, though it stays cached.
    EXPECT_EQ(other->eventViewState, 2);
    EXPECT_FALSE(other->eventShown);
    other->unlock();
    EXPECT_EQ(client->marketFind("test", 903, 1, false), nullptr);  // not followed by the view
}

TEST_F(EventMarket, RequestedMarketWithoutRunnersIsLeftToLoad)
{
    loadEvent();
    // Loaded without runners (a catalogue that had none): the background
    // worker is to load it.
    pelkMarket* market = follow(901);
    // Marked as loaded by hand while its runner map stays empty; the event and type ids are set
    // here too, because no load fills them in.
    market->catalogueLoaded = true;
    market->parentEventId = 900;
    market->eventTypeId = 1;
    market->unlock();
    const std::string reply = ovviews::getEventMarketInfo(0, 901, 1, 1700, 900);
    EXPECT_EQ(reply.find("<gsmLadderSelection>"), std::string::npos) << reply;
    // The closing tag directly after the head proves that no runner was written. The name and the
    // selection count of 2 are still expected, although the cached market holds no runners.
    EXPECT_NE(reply.find(marketHead(901, "Match Odds", false, 1) + "</gsmMarket>"),
              std::string::npos)
        << reply;
    market = follow(901);
    // The opposite of the whole-reply test, where writing the runners left this flag false.
    EXPECT_TRUE(market->eventCatalogueToLoad);
    EXPECT_TRUE(market->eventShown);
    EXPECT_EQ(market->eventViewState, 1);
    market->unlock();
}

TEST_F(EventMarket, MarketThatCannotBeCreatedOrLoaded)
{
    EXPECT_EQ(ovviews::getEventMarketInfo(0, 0, 1, 1700, 900),
              failure("Could not create market(0,1)"));
    loadEvent();
    // Limited to one failing call, which is enough to make the load of 901 fail.
    exchange.faults(R"({"op":"listMarketCatalogue","kind":"status","status":500,"times":1})");
    EXPECT_EQ(ovviews::getEventMarketInfo(0, 901, 1, 1700, 900),
              failure("No Event or Market Specified"));
    // A result of 0 rather than -1 also shows that the market stays cached after the failed load,
    // with its lock released.
    EXPECT_EQ(holds(901), 0);
}

TEST_F(EventMarket, EventWithoutMarket)
{
    loadEvent();
    // Here the first argument and the market are both given. The text ends in a small "specified",
    // unlike the "Specified" of the failed load, so the two failures can be told apart.
    EXPECT_EQ(ovviews::getEventMarketInfo(900, 901, 1, 1700, 900),
              failure("No Event or Market specified"));
}

TEST_F(EventMarket, CatalogueCallFailures)
{
    loadEvent();
    // Exchange 2 has no pooled request.
    EXPECT_EQ(ovviews::getEventMarketInfo(900, 0, 2, 1700, 900),
              failure("Unable to reserve resources to successfully poll Betfair API.  Recommend "
                      "you shutdown and restart the Orvello server."));
    // A reset connection gives no answer at all and is reported as a failed request, whereas the
    // status 500 set next is an answer without markets and gets the message for an empty event.
    exchange.faults(R"({"op":"listMarketCatalogue","kind":"reset"})");
    EXPECT_EQ(ovviews::getEventMarketInfo(900, 0, 1, 1700, 900),
              failure("API request to Betfair failed.  If the problem persists try restarting "
                      "the Orvello server."));
    exchange.faults(R"({"op":"listMarketCatalogue","kind":"status","status":500})");
    EXPECT_EQ(ovviews::getEventMarketInfo(900, 0, 1, 1700, 900),
              failure("Betfair returned no markets for that Event."));
}

TEST_F(LoggedOutEventMarket, NotLoggedIn)
{
    // No event is loaded in this test, yet the expected answer is about the login and not about
    // missing markets.
    EXPECT_EQ(ovviews::getEventMarketInfo(900, 0, 1, 1700, 900),
              failure("You are not logged in to Betfair."));
}

TEST(EventMarketsFailure, EveryCode)
{
    EXPECT_EQ(eventMarketsFailure(-1), failure("You are not logged in to Betfair."));
    EXPECT_EQ(eventMarketsFailure(-4), failure("Betfair returned no markets for that Event."));
    // Codes without a text of their own, 0 and the positive 1 included, share a fallback that
    // differs from the -4 message in one word: "this Event" instead of "that Event".
    for (int code : {0, -5, -6, 1})
        EXPECT_EQ(eventMarketsFailure(code), failure("Betfair returned no markets for this Event."))
            << code;
}

}  // namespace
