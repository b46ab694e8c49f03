// Hostile texts in the menu and market commands: markup, section ends,
// control bytes and broken UTF-8 from the browser leave every reply a
// well-formed UTF-8 document, also the ones that replay stored texts (the
// active window, the initial market, the sub-menu entries) to later polls
// and front ends.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "tests/web/view_commands_fixture.h"

using viewtest::kRace;
using webtest::Reply;

#define R "\xEF\xBF\xBD"

TEST(ViewCommandsHostileTexts, BrokenUTF8BecomesReplacementCharacters)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\x87", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\x87"},
        {"\xEF\xBF\xBD", R},  // U+FFFD itself
        {"a\xFF"
         "b",
         "a" R "b"},       // never a UTF-8 byte
        {"a\xC3", "a" R},  // cut off at the end
        {"a\xC3"
         "b",
         "a" R "b"},  // lead without its continuation
        {"a\x80"
         "b",
         "a" R "b"},                          // continuation without a lead
        {"\xC0\xAF\xE0\x80\xAF", R R R R R},  // overlong forms, byte by byte
        {"\xED\xA0\x80", R R R},              // a surrogate
        {"\xEF\xBF\xBE\xEF\xBF\xBF", R R},    // U+FFFE, U+FFFF: one each
        {"\xF4\x90\x80\x80", R R R R},        // above U+10FFFF
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.in);
        EXPECT_EQ(AsXMLText(each.in), each.out);
        EXPECT_EQ(AsXMLCData(each.in), std::string("<![CDATA[") + each.out + "]]>");
    }
    EXPECT_EQ(AsXMLCData("]]\xFF>"), "<![CDATA[]]" R ">]]>");
    EXPECT_EQ(AsXMLCData("]]\x01>"), "<![CDATA[]]]]><![CDATA[>]]>");
    EXPECT_EQ(AsXMLText("<\xFF&\x01"), "&lt;" R "&amp;");
}

#undef R

TEST_F(ViewCommandsTest, HostileTextsLeaveEveryReplyWellFormed)
{
    const std::string race = kRace;
    // a</x>&]]> then a control byte, a byte never in UTF-8 and a cut-off lead
    const std::string bad = "a%3C%2Fx%3E%26%5D%5D%3E%01%FF%C3b";
    ASSERT_EQ(ask("/getMarketInfo?Market=" + race + "&Exchange=1").status, 200);
    ASSERT_EQ(ask("/setActiveWindow?UniqueId=" + bad).status, 200);
    const std::string requests[] = {
        "/getActiveWindow",
        "/getMarketPrices?Username=u&Market=" + race + "&Delta=false&Exchange=1&UniqueId=" + bad,
        "/getLadderPrices?Username=u&Market=" + race
            + "&Delta=false&Exchange=1&LadderRowCount=5"
              "&LadderHedge="
            + bad + "&L1TopRow=" + bad
            + "&L2TopRow=1&L3TopRow=1&L4TopRow=1"
              "&L5TopRow=1&L6TopRow=1&UniqueId="
            + bad,
        "/getEventMarketData?Delta=false&LadderHedge=" + bad + "&LadderMarketId=" + race
            + "&LadderTopRow=1&LadderRowCount=5&LadderExchangeId=1&LadderSelectionId=1"
              "&LadderAsianLineId=0&MarketSummaryList="
            + bad + "&UniqueId=" + bad,
        "/isClosed?Market=" + race + "&Exchange=1&MarketSummaryList=" + bad,
        "/getBets?Exchange=1&Market=" + race,
        "/search?SearchTerm=" + bad,
        "/getSubMenu?Exchange=" + bad + "&Event=" + bad + "&MenuText=" + bad,
        "/getSubMenu?Exchange=1&Event=7&MenuText=" + bad,
        "/getMarketRunners?Username=u&Market=" + bad + "&Exchange=" + bad,
        "/getRunnerSilk?Exchange=1&Market=" + race + "&Runner=" + bad,
        "/getMarketInfo?Market=" + bad + "&Exchange=" + bad,
        "/getEventMarketInfo?EventId=" + bad + "&Width=1&Height=1",
        "/addLadder?Exchange=1&Market=" + race + "&Runner=" + bad + "&Ladder=1",
        "/dropLadder?Exchange=1&Market=" + race + "&Runner=" + bad + "&Ladder=1",
        "/setInitialMarket?Username=" + bad + "&Market=" + race + "&Exchange=1&Event=" + bad
            + "&MarketName=" + bad,
        "/getInitialMarket",
    };
    for (const std::string& request : requests) {
        SCOPED_TRACE(request);
        const Reply reply = ask(request);
        // A hostile text where an exchange id goes is refused with its reason.
        const bool idRefused = request.rfind("/getEventMarketInfo", 0) == 0;
        EXPECT_EQ(reply.status, idRefused ? 400 : 200);
        EXPECT_TRUE(viewtest::parses(reply.body)) << reply.body;
        for (const char* stray : {"\x01", "\xFF",
                                  "\xC3"
                                  "b"})
            EXPECT_EQ(reply.body.find(stray), std::string::npos) << reply.body;
    }
}
