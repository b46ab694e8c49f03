/*
 * Pins the XML that the tool settings records write and the way their setters turn texts into
 * flags, numbers and stored strings. The expected elements are compared character by character, so
 * renaming, adding or reordering a child, or changing a default, fails a row. The argument of
 * asXML chooses between the runner text "all" and the runner stored in the record. Setters keep
 * texts as given, and escaping takes place when asXML writes the element.
 */
#include "market/tool_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Defaults are not uniform across the records: the side is "back" in the drip feed but "BACK" in
// the oco and stop entry records, and the seconds start at 30 in the chaser and drip feed but at 0
// in fill or kill.
TEST(ToolSettings, DefaultsWriteTheirGoldenXML)
{
    const struct {
        const char* name;
        // Each call builds a fresh record, so no row can be affected by another. std::function
        // lets lambdas of different types share one array.
        std::function<std::string(bool)> xml;
        const char* expected;
    } cases[] = {
        {"backField", [](bool all) { return OVBackField().asXML(all); },
         "<backField><backActive>false</backActive><backRunner>all</backRunner>"
         "<backAmount>0</backAmount><backPrice>0</backPrice><backPlusOrMinus>minus</"
         "backPlusOrMinus>"
         "<backFillOrKill>false</backFillOrKill><backStopLoss>false</backStopLoss>"
         "<backTickOffset>false</backTickOffset><backTimerHours>0</backTimerHours>"
         "<backTimerMinutes>0</backTimerMinutes><backTimerSeconds>0</backTimerSeconds></"
         "backField>"},
        {"autohedge", [](bool all) { return OVAutoHedge().asXML(all); },
         "<autohedge><ahActive>false</ahActive><ahRunner>all</ahRunner><ahPlusOrMinus>minus</"
         "ahPlusOrMinus>"
         "<ahHour>0</ahHour><ahMinute>0</ahMinute><ahSecond>0</ahSecond><ahResubmit>false</"
         "ahResubmit>"
         "<ahResubmitSecond>0</ahResubmitSecond></autohedge>"},
        {"chaser", [](bool all) { return OVChaser().asXML(all); },
         "<chaser><cActive>false</cActive><cRunner>all</cRunner><cTicks>0</cTicks><cMax>0</cMax>"
         "<cSeconds>30</cSeconds></chaser>"},
        {"dripFeed", [](bool all) { return OVDripFeed().asXML(all); },
         "<dripFeed><dfActive>false</dfActive><dfRunner>all</dfRunner><dfAmount>0</dfAmount>"
         "<dfTotal>0</dfTotal><dfBackOrLay>back</dfBackOrLay><dfSeconds>30</dfSeconds></dripFeed>"},
        {"fillOrKill", [](bool all) { return OVFillOrKill().asXML(all); },
         "<fillOrKill><fokActive>false</fokActive><fokSeconds>0</fokSeconds></fillOrKill>"},
        {"oco", [](bool all) { return OVOCO().asXML(all); },
         "<oco><ocoActive>false</ocoActive><ocoRunner>all</ocoRunner><ocoBackOrLay>BACK</"
         "ocoBackOrLay>"
         "<ocoOperator1>lt</ocoOperator1><ocoPriceCondition1>2.0</ocoPriceCondition1>"
         "<ocoAmount1>2</ocoAmount1><ocoPrice1>6.0</ocoPrice1><ocoLTPPrice1>LTP</ocoLTPPrice1>"
         "<ocoShowPrice1>true</ocoShowPrice1><ocoOperator2>gt</ocoOperator2>"
         "<ocoPriceCondition2>6.0</ocoPriceCondition2><ocoAmount2>2</ocoAmount2><ocoPrice2>2.0</"
         "ocoPrice2>"
         "<ocoLTPPrice2>LTP</ocoLTPPrice2><ocoShowPrice2>true</ocoShowPrice2></oco>"},
        {"stopEntry", [](bool all) { return OVStopEntry().asXML(all); },
         "<stopEntry><seActive>false</seActive><seRunner>all</seRunner><seBackOrLay>BACK</"
         "seBackOrLay>"
         "<seOperator1>lt</seOperator1><sePriceCondition1>2.0</sePriceCondition1><seAmount1>2</"
         "seAmount1>"
         "<sePrice1>6.0</sePrice1><seLTPPrice1>LTP</seLTPPrice1><seShowPrice1>true</seShowPrice1></"
         "stopEntry>"},
        {"stopLoss", [](bool all) { return OVStopLoss().asXML(all); },
         "<stopLoss><slActive>false</slActive><slRunner>all</slRunner><slAmount>0</slAmount>"
         "<slType>tick</slType><slTrailing>false</slTrailing><slHedged>false</slHedged>"
         "<slChaser>false</slChaser></stopLoss>"},
        {"tickOffset", [](bool all) { return OVTickOffset().asXML(all); },
         "<tickOffset><toActive>false</toActive><toAmount>0</toAmount><toFillPercent>0</"
         "toFillPercent>"
         "<toType>tick</toType><toHedged>false</toHedged></tickOffset>"},
    };
    // Passing true matters for the records with a runner: with false and no runner set they would
    // write an empty runner element instead of "all".
    for (const auto& c : cases)
        EXPECT_EQ(c.xml(true), c.expected) << c.name;

    // Records without a runner ignore the argument.
    EXPECT_EQ(OVTickOffset().asXML(false), OVTickOffset().asXML(true));
    EXPECT_EQ(OVFillOrKill().asXML(false), OVFillOrKill().asXML(true));
}

// One class serves both sides. setBack(false) changes the prefix of the element and of all its
// children from "back" to "lay", while the default values stay the same.
TEST(ToolSettings, LayFieldForm)
{
    OVBackField lay;
    lay.setBack(false);
    EXPECT_FALSE(lay.isBack());
    EXPECT_EQ(
        lay.asXML(true),
        "<layField><layActive>false</layActive><layRunner>all</layRunner>"
        "<layAmount>0</layAmount><layPrice>0</layPrice><layPlusOrMinus>minus</layPlusOrMinus>"
        "<layFillOrKill>false</layFillOrKill><layStopLoss>false</layStopLoss>"
        "<layTickOffset>false</layTickOffset><layTimerHours>0</layTimerHours>"
        "<layTimerMinutes>0</layTimerMinutes><layTimerSeconds>0</layTimerSeconds></layField>");
}

// With true the stored runner is ignored and "all" is written; with false the stored key is
// written as it is.
TEST(ToolSettings, RunnerFormsOfAsXML)
{
    const std::string key = "12345-0";
    OVChaser chaser;
    chaser.setRunner(key);
    EXPECT_NE(chaser.asXML(false).find("<cRunner>12345-0</cRunner>"), std::string::npos);
    // The key set above must not show here, since true takes precedence over a stored runner.
    EXPECT_NE(chaser.asXML(true).find("<cRunner>all</cRunner>"), std::string::npos);

    // No runner has been set, so false gives an empty element; it does not fall back to "all".
    EXPECT_NE(OVOCO().asXML(false).find("<ocoRunner></ocoRunner>"), std::string::npos);
    EXPECT_NE(OVOCO().asXML(true).find("<ocoRunner>all</ocoRunner>"), std::string::npos);
    EXPECT_NE(OVStopEntry().asXML(false).find("<seRunner></seRunner>"), std::string::npos);

    OVBackField field;
    // The same key goes into four more records, because each has its own runner tag and its own
    // asXML to check.
    field.setRunner(key);
    OVAutoHedge hedge;
    hedge.setRunner(key);
    OVDripFeed drip;
    drip.setRunner(key);
    OVStopLoss stop;
    stop.setRunner(key);
    EXPECT_NE(field.asXML(false).find("<backRunner>12345-0</backRunner>"), std::string::npos);
    EXPECT_NE(hedge.asXML(false).find("<ahRunner>12345-0</ahRunner>"), std::string::npos);
    EXPECT_NE(drip.asXML(false).find("<dfRunner>12345-0</dfRunner>"), std::string::npos);
    EXPECT_NE(stop.asXML(false).find("<slRunner>12345-0</slRunner>"), std::string::npos);
}

// A flag is true only for the exact text "true": capitals, a space on either side, "1" and "yes"
// all give false. A number is read from the start of the text, past leading spaces and up to the
// first character that does not fit, so "  -12x" gives -12, and a text without a leading number
// gives 0.
TEST(ToolSettings, SetterTable)
{
    const struct {
        std::string text;
        bool flag;
        int number;
    } cases[] = {
        {"true", true, 0},   {"TRUE", false, 0},     {"1", false, 1},
        {" true", false, 0}, {"yes", false, 0},      {"", false, 0},
        {"7pm", false, 7},   {"  -12x", false, -12}, {"true ", false, 0},
    };
    // The same text goes through flag and number setters alike, which is why "true" also has an
    // expected number, 0, and "7pm" an expected flag, false.
    for (const auto& c : cases) {
        OVBackField field;
        field.setActive(c.text);
        field.setFillOrKill(c.text);
        field.setHour(c.text);
        EXPECT_EQ(field.isActive(), c.flag) << c.text;
        EXPECT_EQ(field.isFillOrKill(), c.flag) << c.text;
        EXPECT_EQ(field.getHour(), c.number) << c.text;

        // Repeats the flag check on a second record type, whose setter must follow the same rule.
        OVStopLoss stop;
        stop.setTrailingInd(c.text);
        EXPECT_EQ(stop.isTrailing(), c.flag) << c.text;
    }

    // A set flag is cleared again by any other text.
    OVStopLoss stop;
    // The flag has to be true first; on a new record it is already false, and the check after the
    // next call would prove nothing.
    stop.setHedged(true);
    stop.setHedged("false");  // a literal is a text, not a pointer read as true
    EXPECT_FALSE(stop.isHedged());
    stop.setHedged("true");
    EXPECT_TRUE(stop.isHedged());

    OVFillOrKill fok;
    // The setter takes a number or a text; "20s" is read by the same leading number rule as the
    // hour above.
    fok.setSeconds(15);
    EXPECT_EQ(fok.getSeconds(), 15);
    fok.setSeconds(std::string("20s"));
    EXPECT_EQ(fok.getSeconds(), 20);

    // Texts are stored unchanged; the side readers compare exactly.
    OVDripFeed drip;
    drip.setBackOrLay("lay");
    EXPECT_TRUE(drip.isLay());
    EXPECT_FALSE(drip.isBack());
    // With the capital B the text matches neither side, so both readers answer false. Code that
    // treats "not back" as lay would go wrong on such a text.
    drip.setBackOrLay("Back");
    EXPECT_FALSE(drip.isBack() || drip.isLay());
    OVBackField field;
    // A new record counts as minus, in line with the "minus" in its default XML.
    EXPECT_TRUE(field.isMinus());
    field.setPlusOrMinus("plus");
    EXPECT_TRUE(field.isPlus());
    // Called on the class without a record, and gives the same lower-case words that the setters
    // accept and the XML contains.
    EXPECT_EQ(OVBackField::asTrueFalse(true), "true");
    EXPECT_EQ(OVOCO::asTrueFalse(false), "false");
}

// Assignment must give the copy its own texts and flags, with nothing shared between the two
// records.
TEST(ToolSettings, CopyIsFieldByField)
{
    OVStopLoss source;
    source.setActive(true);
    source.setValue("5");
    OVStopLoss copy;
    copy = source;
    // Changed after the assignment, so a copy that still referred to the source's text would show
    // "9" instead of "5".
    source.setValue("9");
    EXPECT_TRUE(copy.isActive());
    EXPECT_EQ(copy.getValue(), "5");
}

// Markup inside a value must come out as text. Without the escaping, the type below would close
// its own element early and add a second slActive holding true.
TEST(ToolSettings, HostileTextsCannotBreakTheElement)
{
    OVStopLoss stop;
    stop.setType("tick</slType><slActive>true</slActive><slType>");
    // The length is passed explicitly and counts the two control characters at the end. They are
    // missing from the expected XML, where only the escaped "5&amp;6" remains.
    stop.setValue(std::string("5&6\x01\x02", 5));
    // Angle brackets keep this runner distinct from the plain word "all" that asXML(true) writes.
    stop.setRunner("<all>");
    // Passing false is needed here, as true would write "all" and the stored runner would not be
    // tested.
    EXPECT_EQ(
        stop.asXML(false),
        "<stopLoss><slActive>false</slActive><slRunner>&lt;all&gt;</slRunner>"
        "<slAmount>5&amp;6</slAmount>"
        "<slType>tick&lt;/slType&gt;&lt;slActive&gt;true&lt;/slActive&gt;&lt;slType&gt;</slType>"
        "<slTrailing>false</slTrailing><slHedged>false</slHedged><slChaser>false</slChaser></"
        "stopLoss>");
    // The stored text itself stays as given.
    EXPECT_EQ(stop.getRunner(), "<all>");
}
