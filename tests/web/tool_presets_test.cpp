// The tool presets: "/getTools" with its seed files, and the ten tool panel
// commands, whose stored presets and hand-overs to a followed market are
// checked against records filled through their setters directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tool_panels.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "market/tool_settings.h"
#include "tests/web/stakes_filters_fixture.h"
#include "web/command_table.h"

using namespace presettest;
using webtest::Reply;
using webtest::writeFile;

namespace {

// The queries below spell this id out as "Market=4321", so both must change together. If they
// differed, the hand-overs would look for a market that SetUp never created.
constexpr int kMarket = 4321;
const std::string kMarketNotFound =
    "<OVR><ErrorCode>1</ErrorCode><ErrorText>Market not found</ErrorText></OVR>";

// Fixture with a client that follows one market holding the runners "1-0" and "2-0". The
// using-declarations make ask() and stored() public because checkRow() is a free template that
// reaches them through a ToolPresets reference, not from inside a test body.
class ToolPresets : public SettingsCommandsTest {
public:
    using SettingsCommandsTest::ask;
    using SettingsCommandsTest::stored;

protected:
    void SetUp() override
    {
        SettingsCommandsTest::SetUp();
        // The client is reached through a static instance(), so terminate() runs first to keep a
        // client from an earlier test, with its markets and tools, out of this one.
        pelkBetfairNg::terminate();
        client = pelkBetfairNg::instance();
        // The market comes back locked, which is why unlock() appears below with no lock() before
        // it. The runners, the in-play text and the keepAlive() handle are all set up before other
        // threads can get at the market.
        market = client->marketFind("test", kMarket, 1, true);
        for (const char* key : {"1-0", "2-0"})
            market->runners[key].selectionId.store(key);
        market->inPlayText = "true";
        hold = market->keepAlive();
        market->unlock();
    }
    // The order matters. The tools are cancelled while hold still keeps the market alive, then
    // both shared pointers are dropped, and only then is the client terminated. The base fixture,
    // set up first, is torn down last.
    void TearDown() override
    {
        market->cancelTools();
        hold.reset();
        client.reset();
        pelkBetfairNg::terminate();
        SettingsCommandsTest::TearDown();
    }

public:
    // Copies the size under the market's lock, so the count is not read while another thread
    // changes the list. Call it without holding the lock.
    std::size_t toolCount()
    {
        market->lock();
        const std::size_t count = market->tools.size();
        market->unlock();
        return count;
    }

    std::shared_ptr<pelkBetfairNg> client;
    std::shared_ptr<pelkMarket> hold;
    // Plain pointer without ownership: it is valid only while hold keeps the market alive, so it
    // must not be used after hold.reset().
    pelkMarket* market = nullptr;
};

TEST_F(ToolPresets, SeedFilesAreReadOnceTrimmedAndStored)
{
    std::vector<std::string> seeds;
    for (const OVToolPanel& panel : ovToolPanels()) {
        const std::string key = panel.key;
        seeds.push_back("<" + key + "><a>1</a></" + key + ">");
        // Index 4 is the first letter after "tool", so "toolstoploss" and "toolstopentry" get
        // trailing blank lines and the other keys get " tail". Both endings must be cut:
        // "<toolchaser><a>1</a></toolchaser> tail" is expected back without " tail".
        writeFile(data + key + ".xml", seeds.back() + (key[4] == 's' ? "\n\n  \n" : " tail"));
    }
    // The answer joins the presets in the order of ovToolPanels(), with nothing between them, so
    // the expected body is built by the same walk.
    std::string all;
    for (const std::string& seed : seeds)
        all += seed;
    EXPECT_EQ(ask("/getTools").body, kHead + all + "</OVR>");
    for (std::size_t i = 0; i < seeds.size(); ++i)
        EXPECT_EQ(stored(ovToolPanels()[i].key), seeds[i]);
    // With the seed files gone, the same answer can only come from the stored presets. This is
    // what proves that the files are read once.
    for (const OVToolPanel& panel : ovToolPanels())
        std::filesystem::remove(data + ovToolPanelSeedFile(panel));
    EXPECT_EQ(ask("/getTools").body, kHead + all + "</OVR>");
    EXPECT_EQ(ask("/getTools?Exchange=1&Market=4321").body, kHead + all + "</OVR>");
}

// Every panel is a command: routed by its path, it stores its preset.
TEST_F(ToolPresets, EveryPanelIsACommandRow)
{
    for (const OVToolPanel& panel : ovToolPanels()) {
        SCOPED_TRACE(panel.command);
        EXPECT_TRUE(ovCommandTable().contains(panel.command));
        // No market and no tool parameter is sent, yet a preset must still be stored: a record
        // filled with nothing but missing values is not an empty text.
        EXPECT_EQ(ask(std::string(panel.command) + "?Exchange=1").body, kSuccess);
        EXPECT_NE(stored(panel.key), "");
    }
}

TEST_F(ToolPresets, SeedWithoutAnElementIsReadAgain)
{
    EXPECT_EQ(ask("/getTools").body, kSuccess);  // no files: every preset empty
    // A file without an element yields an empty preset. Since empty also means "not stored yet",
    // the next request looks at the file again, and the corrected file further down is picked up
    // without a restart.
    writeFile(data + "toolchaser.xml", "no element here");
    EXPECT_EQ(ask("/getTools").body, kSuccess);
    EXPECT_EQ(stored("toolchaser"), "");
    // The text holds a declaration and two sibling elements. The expected answer keeps all of it
    // up to the last ">" and drops only the line break, so the cut is not made after the first
    // element.
    writeFile(data + "toolchaser.xml", "<?xml version=\"1.0\"?><chaser/><x/>\n");
    EXPECT_EQ(ask("/getTools").body, kHead + "<?xml version=\"1.0\"?><chaser/><x/></OVR>");
    // A stored preset wins over a later file.
    writeFile(data + "toolchaser.xml", "<other/>");
    EXPECT_EQ(ask("/getTools").body, kHead + "<?xml version=\"1.0\"?><chaser/><x/></OVR>");
}

TEST_F(ToolPresets, PartCases)
{
    EXPECT_EQ(ask("/setToolStopLoss?slRunner=123&slActive=true").body, kSuccess);
    // The expected record repeats what the command does with missing parameters: slAmount and
    // slType were not sent and are set as empty texts. The runner "123" was sent, but the preset
    // form, asXML(true), shows "all", so a preset is not tied to one runner.
    OVStopLoss stopLoss;
    stopLoss.setActive(true);
    stopLoss.setRunner("123");
    stopLoss.setValue("");
    stopLoss.setType("");
    EXPECT_EQ(stored("toolstoploss"), stopLoss.asXML(true));
    EXPECT_NE(stored("toolstoploss").find("<slRunner>all</slRunner>"), std::string::npos);

    // "abc" is no number, but without a hand-over the command still answers success, and the
    // preset must equal what setSecond("abc") gives. cActive was not sent and is stored as false.
    EXPECT_EQ(ask("/setToolChaser?cSeconds=abc&cTicks=2").body, kSuccess);
    OVChaser chaser;
    chaser.setRunner("");
    chaser.setTicks("2");
    chaser.setMax("");
    chaser.setSecond("abc");
    EXPECT_EQ(stored("toolchaser"), chaser.asXML(true));
    EXPECT_NE(stored("toolchaser").find("<cActive>false</cActive>"), std::string::npos);

    // OCO: handed over only with "Submit" exactly "true".
    const std::string oco =
        "/setToolOCO?Exchange=1&Market=4321&ocoRunner=1-0&ocoAmount1=9&ocoAmount2=9";
    EXPECT_EQ(ask(oco).body, kSuccess);
    EXPECT_EQ(ask(oco + "&Submit=TRUE").body, kSuccess);
    // After the two requests without an exact "true", the market's own OCO record must still equal
    // a fresh one and no tool may be armed. The preset is stored all the same, as the check for
    // amount 9 shows.
    EXPECT_EQ(market->oco.asXML(false), OVOCO().asXML(false));
    EXPECT_EQ(toolCount(), 0u);
    EXPECT_NE(stored("tooloco").find("<ocoAmount1>9</ocoAmount1>"), std::string::npos);
    EXPECT_EQ(ask(oco + "&Submit=true").body, kSuccess);
    EXPECT_EQ(market->oco.getAmount1(), "9");
    EXPECT_EQ(toolCount(), 1u);

    // Stop loss: no "Submit" needed.
    EXPECT_EQ(ask("/setToolStopLoss?Exchange=1&Market=4321&slAmount=4").body, kSuccess);
    EXPECT_EQ(market->stopLoss.getValue(), "4");

    // Back the field: the operation's answer, the preset stored either way.
    EXPECT_EQ(ask("/setToolBack?Exchange=1&Market=999&Submit=true&backAmount=3&backPrice=3").body,
              kMarketNotFound);
    // Market 999 is not followed, so the answer is an error, but the preset was stored. The next
    // request sends 4 instead of 3, so its check cannot pass on the preset left by this one.
    EXPECT_NE(stored("toolbackfield").find("<backAmount>3</backAmount>"), std::string::npos);
    // An empty Market counts as no market at all: the command stores the preset and answers
    // success instead of "Market not found", even with Submit=true.
    EXPECT_EQ(ask("/setToolBack?Exchange=1&Market=&Submit=true&backAmount=4").body, kSuccess);
    EXPECT_NE(stored("toolbackfield").find("<backAmount>4</backAmount>"), std::string::npos);

    EXPECT_EQ(ask("/setToolLay?layAmount=5").body, kSuccess);
    // Both sides share one record type. setBack(false) makes it write lay element names, so the
    // stored text must open with "<layField><layActive>".
    OVBackField lay;
    lay.setBack(false);
    lay.setRunner("");
    lay.setAmount("5");
    lay.setPrice("");
    lay.setPlusOrMinus("");
    EXPECT_EQ(stored("toollayfield"), lay.asXML(true));
    EXPECT_TRUE(stored("toollayfield").starts_with("<layField><layActive>"));
}

// Every panel that arms bets checks their prices and stakes at Start as
// "/betRunner" does, with its texts: a refusal arms nothing and stores no
// preset. A leg priced from the last traded price sends no typed price.
TEST_F(ToolPresets, PanelsRefuseOffLadderPricesAndCentlessStakes)
{
    const std::string offLadder = "Price is not on the exchange's price ladder.";
    const std::string noStake = "Stake must be a finite number above 0";
    const std::string noAmount = "Amount not specified or less than or equal to zero.";
    // Here market is query text and hides the fixture's pointer of the same name. The test reaches
    // the real market only through toolCount().
    const std::string market = "?Exchange=1&Market=4321&Submit=true";
    // Holds everything but the two prices and the second amount, which each case appends. Both
    // ShowPrice flags are "true", so the typed prices count and are checked.
    const std::string oco =
        "/setToolOCO" + market
        + "&ocoRunner=1-0&ocoBackOrLay=BACK&ocoOperator1=lt&ocoPriceCondition1=3"
          "&ocoOperator2=gt&ocoPriceCondition2=5&ocoShowPrice1=true"
          "&ocoShowPrice2=true&ocoAmount1=10";
    // Leaves out the price, its ShowPrice flag and the amount, so that the cases can vary them and
    // the last request can switch the typed price off.
    const std::string entry = "/setToolStopEntry" + market
                              + "&seRunner=1-0&seBackOrLay=BACK&seOperator1=lt"
                                "&sePriceCondition1=3";
    struct Case {
        std::string query;
        std::string key;
        std::string reason;
    };
    // Each case spoils one value and keeps the others acceptable, so the reason is unambiguous.
    // The ladder steps by 0.05 between 3 and 4 and by 0.2 between 6 and 10: 3.33 falls between 3.3
    // and 3.35, and 7.77 between 7.6 and 7.8. An amount of 0.004 is above zero but rounds to no
    // cents and gets the stake text, while a plain 0 gets the amount text. "inf" parses as a
    // number but is not finite.
    const Case cases[] = {
        {"/setToolBack" + market + "&backRunner=1-0&backPrice=3.33&backAmount=10", "toolbackfield",
         offLadder},
        {"/setToolLay" + market + "&layRunner=all&layPrice=7.77&layAmount=10", "toollayfield",
         offLadder},
        {"/setToolBack" + market + "&backRunner=1-0&backPrice=abc&backAmount=10", "toolbackfield",
         "Price is not a number: write it with digits and a decimal point only."},
        {"/setToolBack" + market + "&backRunner=1-0&backPrice=3.3&backAmount=0.004",
         "toolbackfield", noStake},
        {oco + "&ocoPrice1=3.33&ocoPrice2=5&ocoAmount2=10", "tooloco", offLadder},
        {oco + "&ocoPrice1=3&ocoPrice2=7.77&ocoAmount2=10", "tooloco", offLadder},
        {oco + "&ocoPrice1=3&ocoPrice2=5&ocoAmount2=0.004", "tooloco", noStake},
        {entry + "&seShowPrice1=true&sePrice1=3.33&seAmount1=10", "toolstopentry", offLadder},
        {entry + "&seShowPrice1=true&sePrice1=3&seAmount1=0", "toolstopentry", noAmount},
        {"/setToolDripFeed" + market + "&dfRunner=1-0&dfAmount=0.004&dfTotal=10", "tooldripfeed",
         noStake},
        {"/setToolDripFeed" + market + "&dfRunner=1-0&dfAmount=2&dfTotal=inf", "tooldripfeed",
         "Amount must be a finite number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Reply reply = ask(c.query);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.reason, c.reason);
        // The cases share one market and one store, so these checks also cover what earlier cases
        // left behind. A refusal must come before both the arming and the storing.
        EXPECT_EQ(toolCount(), 0u);
        EXPECT_EQ(stored(c.key), "");
    }
    // Ladder prices, and a leg ticks from the price whatever its typed one.
    EXPECT_EQ(ask(oco + "&ocoPrice1=3&ocoPrice2=5.5&ocoAmount2=10").body, kSuccess);
    // 3.33 was refused above with seShowPrice1=true. With "false" the leg is priced from the last
    // traded price, so the typed price is ignored and the request succeeds.
    EXPECT_EQ(ask(entry + "&sePrice1=3.33&seShowPrice1=false&seAmount1=10").body, kSuccess);
    // One tool from the accepted OCO and one from the accepted stop entry; the refused requests
    // added none.
    EXPECT_EQ(toolCount(), 2u);
}

// One row per command: its path, preset key, a fresh record and the
// parameters with the setter each must feed.
template <typename Record>
struct Row {
    // The row keeps bare pointers for the path, the key and the parameter names. String literals
    // last long enough, but names built at run time must outlive the row.
    const char* path;
    const char* key;
    // Starting state copied for each pass. It carries what no parameter sends, such as the side of
    // a back or lay record.
    Record fresh;
    // The position in this list matters: checkRow() derives each parameter's text from its index.
    std::vector<std::pair<const char*, std::function<void(Record&, const std::string&)>>> fields;
};

// Wraps the setter call in a lambda, so overload resolution picks the version that takes text. A
// member pointer would need a cast wherever a setter is overloaded, as setActive() is for bool and
// text.
#define FIELD(Record, parameter, setter)                                                           \
    {                                                                                              \
        parameter, [](Record& record, const std::string& text) { record.setter(text); }            \
    }

OVBackField side(bool back)
{
    OVBackField record;
    record.setBack(back);
    return record;
}

// A price or stake the hand-over checks (it takes "true" for no number).
bool checkedNumber(const std::string& name)
{
    // Matches by ending, then rules out the flags that end alike: "ocoPrice1" counts,
    // "ocoLTPPrice1" and "ocoShowPrice1" do not, and "ocoPriceCondition1" has another ending.
    // slAmount and toAmount match too, so they are sent 9.8 and never "true".
    for (const char* end : {"Price", "Price1", "Price2", "Amount", "Amount1", "Amount2", "Total"})
        if (name.ends_with(end) && !name.ends_with(std::string("LTP") + end)
            && !name.ends_with(std::string("Show") + end))
            return true;
    return false;
}

// Sends the row once per parameter: that one "true" (a price or stake the
// hand-over checks 9.8, a ladder price), every other a text of its own
// ("1-0" for a runner, so the hand-over finds it); each stored preset
// equals the record those texts give through the right setters.
template <typename Record>
void checkRow(ToolPresets& test, const Row<Record>& row,
              const std::function<void(const Record&, const std::string& reply)>& handedOver)
{
    // One pass per parameter, with a single "true" in each. A flag may tell only "true" from other
    // text, so if two flags were wired crosswise, sending "true" to both would hide it, while one
    // at a time shows it.
    for (std::size_t k = 0; k < row.fields.size(); ++k) {
        SCOPED_TRACE(std::string(row.path) + " " + row.fields[k].first);
        Record expected = row.fresh;
        std::string query = std::string(row.path) + "?Exchange=1&Market=4321&Submit=true";
        for (std::size_t i = 0; i < row.fields.size(); ++i) {
            const std::string name = row.fields[i].first;
            // For the stop loss row with k = 2 this gives slActive=11, slRunner=1-0, slAmount=9.8,
            // slType=14, slTrailing=15, slHedged=16 and slChaser=17. Apart from the runner no two
            // texts are equal, so a swapped setter changes the record. The numbers also serve as
            // prices and must lie on the ladder: ocoPrice2 at index 12 gets 23. Keep that in mind
            // when adding or moving fields.
            const std::string value = i == k ? (checkedNumber(name) ? "9.8" : "true")
                                      : name.find("Runner") != std::string::npos
                                          ? "1-0"
                                          : std::to_string(11 + i);
            query += "&" + name + "=" + value;
            // The same text goes into the query and through the setter, so the expected record and
            // the request cannot drift apart.
            row.fields[i].second(expected, value);
        }
        const Reply reply = test.ask(query);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(test.stored(row.key), expected.asXML(true));
        handedOver(expected, reply.body);
    }
}

TEST_F(ToolPresets, WiringOfTheTenCommands)
{
    const auto success = [](const std::string& reply) { EXPECT_EQ(reply, kSuccess); };
    // The record type is named explicitly because it cannot be deduced from a braced row or from a
    // lambda passed as a std::function.
    checkRow<OVStopLoss>(
        *this,
        {"/setToolStopLoss",
         "toolstoploss",
         {},
         {FIELD(OVStopLoss, "slActive", setActive), FIELD(OVStopLoss, "slRunner", setRunner),
          FIELD(OVStopLoss, "slAmount", setValue), FIELD(OVStopLoss, "slType", setType),
          FIELD(OVStopLoss, "slTrailing", setTrailingInd), FIELD(OVStopLoss, "slHedged", setHedged),
          FIELD(OVStopLoss, "slChaser", setChaser)}},
        [&](const OVStopLoss& record, const std::string& reply) {
            success(reply);
            // asXML(false) is the full form, used to compare the market's own record with the
            // expected one after each pass. The stored preset was already compared through
            // asXML(true).
            EXPECT_EQ(market->stopLoss.asXML(false), record.asXML(false));
        });
    checkRow<OVTickOffset>(
        *this,
        {"/setToolTickOffset",
         "tooltickoffset",
         {},
         {FIELD(OVTickOffset, "toActive", setActive), FIELD(OVTickOffset, "toAmount", setValue),
          FIELD(OVTickOffset, "toFillPercent", setFillValue),
          FIELD(OVTickOffset, "toType", setType), FIELD(OVTickOffset, "toHedged", setHedged)}},
        [&](const OVTickOffset& record, const std::string& reply) {
            success(reply);
            EXPECT_EQ(market->tickOffset.asXML(false), record.asXML(false));
        });
    for (const bool back : {true, false}) {
        const std::string p = back ? "back" : "lay";
        Row<OVBackField> row{back ? "/setToolBack" : "/setToolLay",
                             back ? "toolbackfield" : "toollayfield",
                             side(back),
                             {}};
        std::vector<std::string> names;
        for (const char* name :
             {"Active", "Runner", "Amount", "Price", "PlusOrMinus", "FillOrKill", "StopLoss",
              "TickOffset", "TimerHours", "TimerMinutes", "TimerSeconds"})
            names.push_back(p + name);
        // The pointers are taken only after names is complete. A later push_back could reallocate
        // the vector and move short strings, leaving c_str() pointers dangling. The indexes follow
        // the order of the list above.
        row.fields = {
            {names[0].c_str(), [](OVBackField& r, const std::string& t) { r.setActive(t); }},
            {names[1].c_str(), [](OVBackField& r, const std::string& t) { r.setRunner(t); }},
            {names[2].c_str(), [](OVBackField& r, const std::string& t) { r.setAmount(t); }},
            {names[3].c_str(), [](OVBackField& r, const std::string& t) { r.setPrice(t); }},
            {names[4].c_str(), [](OVBackField& r, const std::string& t) { r.setPlusOrMinus(t); }},
            {names[5].c_str(), [](OVBackField& r, const std::string& t) { r.setFillOrKill(t); }},
            {names[6].c_str(), [](OVBackField& r, const std::string& t) { r.setStopLoss(t); }},
            {names[7].c_str(), [](OVBackField& r, const std::string& t) { r.setTickOffset(t); }},
            {names[8].c_str(), [](OVBackField& r, const std::string& t) { r.setHour(t); }},
            {names[9].c_str(), [](OVBackField& r, const std::string& t) { r.setMinute(t); }},
            {names[10].c_str(), [](OVBackField& r, const std::string& t) { r.setSecond(t); }},
        };
        // The answer here is that of the betting operation, not a fixed success text, so the check
        // only rules out the missing market. checkRow() has already required status 200.
        checkRow<OVBackField>(*this, row, [](const OVBackField&, const std::string& reply) {
            EXPECT_NE(reply, kMarketNotFound);  // the followed market was found
        });
    }
    checkRow<OVFillOrKill>(*this,
                           {"/setToolFillOrKill",
                            "toolfillorkill",
                            {},
                            {FIELD(OVFillOrKill, "fokActive", setActive),
                             FIELD(OVFillOrKill, "fokSeconds", setSeconds)}},
                           [&](const OVFillOrKill& record, const std::string& reply) {
                               success(reply);
                               EXPECT_EQ(market->fillOrKill.asXML(false), record.asXML(false));
                           });
    // Empties the tool list so that the count after the drip feed passes starts from zero.
    market->cancelTools();
    // Armed drip feeds pile up from pass to pass. The amounts vary as well: one pass sends
    // dfAmount=13 with dfTotal=9.8, and a total below the single amount still arms a tool.
    checkRow<OVDripFeed>(
        *this,
        {"/setToolDripFeed",
         "tooldripfeed",
         {},
         {FIELD(OVDripFeed, "dfActive", setActive), FIELD(OVDripFeed, "dfRunner", setRunner),
          FIELD(OVDripFeed, "dfAmount", setAmount), FIELD(OVDripFeed, "dfTotal", setTotal),
          FIELD(OVDripFeed, "dfBackOrLay", setBackOrLay),
          FIELD(OVDripFeed, "dfSeconds", setSecond)}},
        [](const OVDripFeed&, const std::string& reply) { EXPECT_EQ(reply, kSuccess); });
    EXPECT_EQ(toolCount(), 5u);  // every pass but the one whose runner was "true"
    market->cancelTools();
    checkRow<OVAutoHedge>(
        *this,
        {"/setToolAutoHedge",
         "toolautohedge",
         {},
         {FIELD(OVAutoHedge, "ahActive", setActive), FIELD(OVAutoHedge, "ahRunner", setRunner),
          FIELD(OVAutoHedge, "ahHour", setHour), FIELD(OVAutoHedge, "ahMinute", setMinute),
          FIELD(OVAutoHedge, "ahSecond", setSecond),
          FIELD(OVAutoHedge, "ahResubmitSecond", setResubmitSecond),
          FIELD(OVAutoHedge, "ahResubmit", setResubmit),
          FIELD(OVAutoHedge, "ahPlusOrMinus", setPlusOrMinus)}},
        [](const OVAutoHedge&, const std::string& reply) { EXPECT_EQ(reply, kSuccess); });
    // Eight parameters make eight passes, and the one that sends "true" as ahRunner names no
    // runner of this market and arms nothing, which leaves seven.
    EXPECT_EQ(toolCount(), 7u);
    // From here on the checks read the market's records and no longer count tools, so what the
    // auto hedge passes armed can stay until TearDown.
    checkRow<OVChaser>(*this,
                       {"/setToolChaser",
                        "toolchaser",
                        {},
                        {FIELD(OVChaser, "cActive", setActive),
                         FIELD(OVChaser, "cRunner", setRunner), FIELD(OVChaser, "cTicks", setTicks),
                         FIELD(OVChaser, "cMax", setMax), FIELD(OVChaser, "cSeconds", setSecond)}},
                       [&](const OVChaser& record, const std::string& reply) {
                           success(reply);
                           EXPECT_EQ(market->chaser.asXML(false), record.asXML(false));
                       });
    // checkRow() sends Submit=true each time, which this command needs for its hand-over. The
    // market's record is replaced in each pass, even when ocoRunner is "true" and matches no
    // runner.
    checkRow<OVOCO>(
        *this,
        {"/setToolOCO",
         "tooloco",
         {},
         {FIELD(OVOCO, "ocoActive", setActive), FIELD(OVOCO, "ocoRunner", setRunner),
          FIELD(OVOCO, "ocoBackOrLay", setBackOrLay), FIELD(OVOCO, "ocoOperator1", setOperator1),
          FIELD(OVOCO, "ocoPriceCondition1", setPriceCondition1),
          FIELD(OVOCO, "ocoAmount1", setAmount1), FIELD(OVOCO, "ocoPrice1", setPrice1),
          FIELD(OVOCO, "ocoLTPPrice1", setLTPPrice1), FIELD(OVOCO, "ocoShowPrice1", setShowPrice1),
          FIELD(OVOCO, "ocoOperator2", setOperator2),
          FIELD(OVOCO, "ocoPriceCondition2", setPriceCondition2),
          FIELD(OVOCO, "ocoAmount2", setAmount2), FIELD(OVOCO, "ocoPrice2", setPrice2),
          FIELD(OVOCO, "ocoLTPPrice2", setLTPPrice2),
          FIELD(OVOCO, "ocoShowPrice2", setShowPrice2)}},
        [&](const OVOCO& record, const std::string& reply) {
            success(reply);
            EXPECT_EQ(market->oco.asXML(false), record.asXML(false));
        });
    checkRow<OVStopEntry>(
        *this,
        {"/setToolStopEntry",
         "toolstopentry",
         {},
         {FIELD(OVStopEntry, "seActive", setActive), FIELD(OVStopEntry, "seRunner", setRunner),
          FIELD(OVStopEntry, "seBackOrLay", setBackOrLay),
          FIELD(OVStopEntry, "seOperator1", setOperator1),
          FIELD(OVStopEntry, "sePriceCondition1", setPriceCondition1),
          FIELD(OVStopEntry, "seAmount1", setAmount1), FIELD(OVStopEntry, "sePrice1", setPrice1),
          FIELD(OVStopEntry, "seLTPPrice1", setLTPPrice1),
          FIELD(OVStopEntry, "seShowPrice1", setShowPrice1)}},
        [&](const OVStopEntry& record, const std::string& reply) {
            success(reply);
            EXPECT_EQ(market->stopEntry.asXML(false), record.asXML(false));
        });
}

#undef FIELD

}  // namespace
