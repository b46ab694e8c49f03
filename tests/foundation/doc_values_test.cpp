/*
 * Checks how text stored in a node becomes a caller's value and back: encoding on set, entity or
 * escape decoding on get, conversion to numbers, booleans, dates and enum indexes, and the
 * refusals a declared xsi:type causes. Most tests walk a table and compare both the returned flag
 * and the out-parameter, because a refused numeric read still overwrites its target with 0. Which
 * decoding applies depends on how the value got in: JSON parsing keeps backslash escapes in the
 * stored text, while XML parsing and the setters leave entities there. The enum test registers
 * names with a shared instance, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>

#include "foundation/doc/doc_document.h"
#include "foundation/soap_enum.h"

namespace {

// A one-element XML document whose root holds `xml`'s value and
// attributes, for the getter tables.
struct OneNode {
    // `node` points into this document, so it is good only while the OneNode lives. The
    // temporaries in the tests below finish their getter call within one full expression, before
    // the document goes.
    pelkXMLDoc doc;
    pelkXMLNode* node = nullptr;
    explicit OneNode(const char* xml)
    {
        // The ASSERT macros return from the function and so cannot be used in a constructor; a
        // failed parse is reported here with its text and the test goes on.
        EXPECT_TRUE(doc.parseXMLFromCString(xml, 0)) << xml;
        node = doc.getRootNode();
    }
};

TEST(NodeValues, EncodeDecodeRoundTrip)
{
    pelkXMLDoc doc;
    // One node takes each text in turn, so a value left over from the previous round would show up
    // as a mismatch.
    pelkXMLNode* node = doc.createNode("n", false);
    // The fixed seed repeats the same texts on each run, which makes a failure reproducible.
    std::mt19937 random(7);
    std::vector<std::string> texts;
    // Bytes start at 1 because the text is handed over through c_str(), where a NUL would end it
    // early. The random texts below keep to 1..255 for the same reason.
    for (int b = 1; b < 256; ++b)
        texts.emplace_back(1, static_cast<char>(b));
    for (int i = 0; i < 300; ++i) {
        std::string text(1 + random() % 40, ' ');
        for (char& c : text)
            c = static_cast<char>(1 + random() % 255);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        ASSERT_TRUE(node->setValue(text.c_str(), true));
        // The returning getter and the out-parameter getter are separate overloads, so both have
        // to undo the encoding.
        EXPECT_EQ(node->getValue(), text);
        std::string out;
        EXPECT_TRUE(node->getValue(out, false));
        EXPECT_EQ(out, text);
    }
}

TEST(NodeValues, Encoding)
{
    struct Case {
        const char* text;
        const char* encoded;
    };
    // Bytes above 0x7F are written one by one as decimal references, not as code points: the two
    // UTF-8 bytes C3 A9 become 195 and 169. A tab is a reference too, while 0x7F stays as it is.
    const Case cases[] = {
        {"\t", "&#9;"},
        {"a<b", "a&lt;b"},
        {"\xC3\xA9", "&#195;&#169;"},
        {"\"&'<>\x7f", "&quot;&amp;&apos;&lt;&gt;\x7f"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pelkXMLNode::XMLEncode(c.text), c.encoded) << c.text;
    pelkXMLDoc doc;
    pelkXMLNode* node = doc.createNode("n", false);
    // encodeValue appends: the text already in the string must still stand in front of the encoded
    // value.
    pelkQuickString out("x=", true);
    node->encodeValue(out, "<");
    EXPECT_EQ(out.AsString(), "x=&lt;");
}

TEST(NodeValues, XMLRuleDecoders)
{
    struct Case {
        const char* stored;
        bool ok;                 // decodeValue(stored), the string getters
        const char* bytes;       // its result (byte references)
        const char* codePoints;  // decodeValue(), c_str: references as UTF-8
    };
    // The two decoders differ in what a numeric reference yields. 8364 is 0x20AC: the byte rule
    // keeps the low byte AC, the code point rule writes the UTF-8 form E2 82 AC. On a broken
    // reference decodeValue fails as a whole, while c_str() gives what came before it, such as "a"
    // for a&foo;. Entity names are case-sensitive here, and a decimal reference that has digits
    // may lack its semicolon at the end of the text.
    const Case cases[] = {
        {"A &amp; B &#65;", true, "A & B A", "A & B A"},
        {"&#8364;", true, "\xAC", "\xE2\x82\xAC"},
        {"&#xA0;x&#x41;", true, " xA", ""},
        {"&lt;&gt;&quot;&apos;", true, "<>\"'", "<>\"'"},
        {"<![CDATA[a&b<c]]>d", true, "a&b<cd", "a&b<cd"},
        {"a&foo;", false, "", "a"},
        {"<![CDATA[x", false, "", ""},
        {"<![CDATA[<![CDATA[x]]>", false, "", ""},
        {"x&#", false, "", "x"},
        {"x&#x4", false, "", "x"},
        {"x&#y;", false, "", "x"},
        {"&#66", true, "B", "B"},
        {"&AMP;", false, "", ""},
    };
    for (const Case& c : cases) {
        OneNode one("<n/>");
        pelkQuickString stored(c.stored, false);
        one.node->setXMLValue(stored);
        // The marker text proves that a failed decode leaves the caller's string alone instead of
        // emptying it or leaving half a result.
        std::string out = "untouched";
        EXPECT_EQ(one.node->decodeValue(out, stored), c.ok) << c.stored;
        if (c.ok)
            EXPECT_EQ(out, c.bytes) << c.stored;
        else
            EXPECT_EQ(out, "untouched") << c.stored;
        EXPECT_EQ(one.node->getValue(), c.ok ? c.bytes : "") << c.stored;
        // Rows with a hexadecimal reference are kept out of the c_str() comparison, so their last
        // column takes no part in the test.
        if (std::string(c.stored).find("&#x") == std::string::npos) {
            EXPECT_STREQ(one.node->c_str(), c.codePoints) << c.stored;
        }
    }
}

TEST(NodeValues, JSONRuleDecoder)
{
    struct Case {
        const char* json;
        const char* value;
    };
    // A surrogate pair joins into one character: D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200
    // = 0x1F600, four bytes in UTF-8. A high surrogate without its partner is dropped and the text
    // after it kept. Unknown or too short escapes stay in the value with their backslash, and XML
    // entities mean nothing in a JSON string.
    const Case cases[] = {
        {R"({"v":"a\tb\"c\/d"})", "a\tb\"c/d"},
        {R"({"v":"\u00e9"})", "\xC3\xA9"},
        {R"({"v":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
        {R"({"v":"\ud83dx"})", "x"},
        {R"({"v":"\b\f\n\r\\"})", "\b\f\n\r\\"},
        {R"({"v":"\q"})", "\\q"},
        {R"({"v":"\u12"})", "\\u12"},
        {R"({"v":"a&amp;"})", "a&amp;"},
    };
    for (const Case& c : cases) {
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseJSONFromCString(c.json, 0)) << c.json;
        pelkXMLNode* v = doc.find("v");
        EXPECT_EQ(v->getValue(), c.value) << c.json;
        std::string out;
        EXPECT_TRUE(v->getValue(out, false)) << c.json;
        EXPECT_EQ(out, c.value) << c.json;
    }
    pelkXMLDoc doc;
    pelkXMLNode* loose = doc.createNode("loose", false);
    std::string out;
    EXPECT_TRUE(loose->decodeValueJSON(out, pelkQuickString("x\\", false)));  // final backslash
    EXPECT_EQ(out, "x\\");
    ASSERT_TRUE(doc.parseJSONFromCString(R"({"v":"a\"b"})", 0));
    EXPECT_STREQ(doc.find("v")->c_str(), "a\\\"b");  // c_str keeps JSON escapes
    // A setter stores XML-encoded text even in a node that came from JSON, and from then on the
    // getter must decode by the XML rules. Were the node still read as JSON, the value would come
    // back as a&lt;b.
    EXPECT_TRUE(doc.find("v")->setValue("a<b", false));
    EXPECT_EQ(doc.find("v")->getValue(), "a<b");
    EXPECT_EQ(doc.find("v")->getXMLValue()->AsString(), "a&lt;b");
}

TEST(NodeValues, DecodeXMLText)
{
    struct Case {
        const char* text;
        const char* decoded;
    };
    // Unlike the node getters, this decoder takes entity names in capitals and turns typographic
    // ones into plain ASCII: a no-break space becomes a blank, curly quotes straight ones, the
    // dash a hyphen. An unknown or unfinished reference empties the whole result, so the x in
    // front of &foo; is lost as well.
    const Case cases[] = {
        {"a&NBSP;b", "a b"},
        {"&#65;&#66;", "AB"},
        {"x&foo;", ""},
        {"&pound;5", "\xC2\xA3;5"},
        {"&rsquo;&ldquo;&ndash;", "'\"-"},
        {"<![CDATA[&x]]>", "&x"},
        {"&#", ""},
        {"&#z;", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pelkXMLNode::decodeXML(c.text), c.decoded) << c.text;
}

TEST(NodeValues, TypedSetters)
{
    OneNode plain("<n/>");
    // Without a declared type a node takes a value of each kind. A double is written with six
    // decimals, so 1.5 is stored as 1.500000.
    EXPECT_TRUE(plain.node->setValue(1.5));
    EXPECT_EQ(plain.node->getXMLValue()->AsString(), "1.500000");
    EXPECT_TRUE(plain.node->setValue(12L));
    EXPECT_TRUE(plain.node->setValue(true));
    EXPECT_EQ(plain.node->getXMLValue()->AsString(), "true");
    EXPECT_TRUE(plain.node->isModified());

    OneNode typed("<r><n xsi:type=\"xsd:int\"/></r>");
    pelkXMLNode* n = typed.node->find("n");
    // Both flags are cleared first, so that what the checks below see comes from the setters alone
    // and not from building the tree.
    n->getParentNode()->setModifiedFlag(false);
    n->setModifiedFlag(false);
    EXPECT_FALSE(n->setValue(true));
    EXPECT_FALSE(n->setValue(2.5));
    EXPECT_FALSE(n->setValue("x", false));
    // A refused set must not mark the node, or an unchanged document would count as changed.
    EXPECT_FALSE(n->isModified());
    // The same text was refused two lines up with false: passing true lets a string past the
    // declared xsd:int.
    EXPECT_TRUE(n->setValue("x", true));
    EXPECT_TRUE(n->setValue(7));
    EXPECT_TRUE(n->isModified());
    // An accepted set marks the parent as well, so a change further down can be seen from the
    // root.
    EXPECT_TRUE(typed.node->isModified());

    // The not-found node refuses even the form that gets past a type check, so a write after a
    // failed lookup reports false.
    EXPECT_FALSE(pelkXMLNode::returnNotFound()->setValue("x", true));
    EXPECT_FALSE(pelkXMLNode::returnNotFound()->setValue(1));
}

TEST(NodeValues, TypedGetters)
{
    struct Case {
        const char* xml;
        int asInt;
        bool intOk;
        double asDouble;
        bool doubleOk;
    };
    // Numbers are read as atol and atof do: leading blanks are skipped, reading stops at the first
    // character that does not fit, and text without digits is a successful 0. So 1e3 is 1 as an
    // int but 1000 as a double. References are decoded first (45 is the minus sign), and a value
    // attribute serves when there is no text. An empty element or a declared type of the wrong
    // kind gives false.
    const Case cases[] = {
        {"<n> 42abc</n>", 42, true, 42, true},
        {"<n>abc</n>", 0, true, 0, true},
        {"<n value=\"7\"/>", 7, true, 7, true},
        {"<n/>", 0, false, 0, false},
        {"<n>-2.5</n>", -2, true, -2.5, true},
        {"<n>&#45;3.25</n>", -3, true, -3.25, true},
        {"<n>1e3</n>", 1, true, 1000, true},
        {"<n xsi:type=\"xsd:string\">5</n>", 0, false, 0, false},
        {"<n xsi:type=\"xsd:double\">5.5</n>", 0, false, 5.5, true},
        {"<n xsi:type=\"xsd:int\">5</n>", 5, true, 0, false},
    };
    for (const Case& c : cases) {
        OneNode one(c.xml);
        // Starting from 99 shows that a refused read really stores 0 and does not just leave the
        // variable as it was.
        int i = 99;
        double d = 99;
        EXPECT_EQ(one.node->getValue(i), c.intOk) << c.xml;
        EXPECT_EQ(i, c.asInt) << c.xml;
        EXPECT_EQ(one.node->getValue(d), c.doubleOk) << c.xml;
        EXPECT_DOUBLE_EQ(d, c.asDouble) << c.xml;
    }
    OneNode seven("<n value=\"7\"/>");
    long l = 0;
    EXPECT_TRUE(seven.node->getValue(l));
    EXPECT_EQ(l, 7);
    float f = 1;
    EXPECT_TRUE(seven.node->getValue(f));
    EXPECT_FLOAT_EQ(f, 7);

    long when = 0;
    EXPECT_TRUE(
        OneNode("<n xsi:type=\"xsd:dateTime\">2016-07-29T12:50:00.000Z</n>").node->getValue(when));
    // 17011 days lie between 1 January 1970 and that date: 17011 * 86400 + 46200 seconds for 12:50
    // = 1469796600. The time is taken as UTC, so the result must not depend on the machine's time
    // zone.
    EXPECT_EQ(when, 1469796600L);
    EXPECT_TRUE(OneNode("<n xsi:type=\"xsd:dateTime\" value=\"2016-07-29T12:50:00.000Z\"/>")
                    .node->getValueAsDateTime(when));
    EXPECT_EQ(when, 1469796600L);

    // The flag starts as true, so the first check proves a write: "True" with a capital is a
    // successful read of false. In the next one the value attribute wins over the element's text.
    bool flag = true;
    EXPECT_TRUE(OneNode("<n>True</n>").node->getValue(flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(OneNode("<n value=\"true\">false</n>").node->getValue(flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(OneNode("<n xsi:type=\"xsd:int\">true</n>").node->getValue(flag));

    int nf = 5;
    EXPECT_FALSE(pelkXMLNode::returnNotFound()->getValue(nf));
    // After a failed lookup the out-parameter is reset, to 0 for a number and to an empty string
    // for text, so stale data does not pass for a result.
    EXPECT_EQ(nf, 0);
    std::string text = "old";
    EXPECT_FALSE(pelkXMLNode::returnNotFound()->getValue(text, true));
    EXPECT_EQ(text, "");
    EXPECT_STREQ(pelkXMLNode::returnNotFound()->c_str(), "");
    EXPECT_EQ(pelkXMLNode::returnNotFound()->getValue(), "");
}

// Values that start with a digit are read in place; what they give must
// stay what atof/atol give for the text's first 127 bytes.
TEST(NodeValues, NumbersReadInPlaceMatchTheLibrary)
{
    // The texts sit on the edges of the number rules. 0x1A is 26 to strtod but 0 to strtol in base
    // 10; 1e400 overflows to infinity; integers beyond the range of long stop at its limit. The
    // 126 zeros followed by "12" are cut after the 127th byte, so the expected number is 1, not
    // 12.
    const std::string texts[] = {"42",
                                 "007",
                                 "12abc",
                                 "0x1A",
                                 "0X1a",
                                 "1.5&amp;",
                                 "1e400",
                                 "2.5e-3",
                                 "99999999999999999999",
                                 "9223372036854775807",
                                 "9223372036854775808",
                                 std::string(200, '1'),
                                 std::string(126, '0') + "12",
                                 "3.",
                                 "0",
                                 "1.01",
                                 "123456.78",
                                 "999999999999999",
                                 "9999999999999999",
                                 "0.1",
                                 "2.675",
                                 "1.5e3",
                                 "1.5E-2",
                                 "1.e2",
                                 "0.30000000000000004",
                                 "7.5x"};
    for (const std::string& text : texts) {
        const std::string xml = "<n>" + text + "</n>";
        OneNode one(xml.c_str());
        const std::string first = text.substr(0, 127);
        double d = -1;
        long l = -1;
        int i = -1;
        EXPECT_TRUE(one.node->getValue(d)) << text;
        EXPECT_TRUE(one.node->getValue(l)) << text;
        EXPECT_TRUE(one.node->getValue(i)) << text;
        EXPECT_EQ(d, std::strtod(first.c_str(), nullptr)) << text;
        EXPECT_EQ(l, std::strtol(first.c_str(), nullptr, 10)) << text;
        // The int getter has to give the long cut down to int, not a value held at the limits of
        // int.
        EXPECT_EQ(i, static_cast<int>(std::strtol(first.c_str(), nullptr, 10))) << text;
    }
}

// Short decimals (prices and sizes) are read without the library; they
// must round exactly as strtod does.
TEST(NodeValues, ShortDecimalsRoundAsTheLibrary)
{
    std::mt19937 random(12345);
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString("{\"v\":0}", 0));
    pelkXMLNode* node = doc["v"];
    for (int i = 0; i < 20000; ++i) {
        // One to 16 digits reach both sides of 2^53 (9007199254740992), up to which a double holds
        // each integer exactly.
        const int digits = 1 + static_cast<int>(random() % 16);
        std::string text;
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + random() % 10);
        const int point = static_cast<int>(random() % (digits + 1));
        // A point drawn at the end means an integer without one, and a point at 0 moves to 1 so
        // that the text still starts with a digit. For "271" the draws 0, 2 and 3 give 2.71, 27.1
        // and 271.
        if (point < digits)
            text.insert(static_cast<size_t>(point == 0 ? 1 : point), ".");
        node->setXMLValue(pelkQuickString(text.c_str(), false));
        double value = -1;
        EXPECT_TRUE(node->getValue(value)) << text;
        // Equality is exact, since a difference in the last bit is just what is looked for. ASSERT
        // stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(value, std::strtod(text.c_str(), nullptr)) << text;
    }
}

// Texts with nothing to decode are handed back as stored; the others still
// go through their own rules (JSON escapes, XML entities).
TEST(NodeValues, StringGettersDecodeOnlyWhatNeedsIt)
{
    // The same characters give different values by source: x&amp;y stays whole from JSON but is
    // x&y from XML, while a backslash and t are a tab from JSON and two characters from XML.
    pelkXMLDoc json;
    ASSERT_TRUE(
        json.parseJSONFromCString(R"({"a":"x&amp;y","b":"t\tb","c":"plain","d":"a<b"})", 0));
    const std::pair<const char*, const char*> fromJSON[] = {
        {"a", "x&amp;y"}, {"b", "t\tb"}, {"c", "plain"}, {"d", "a<b"}};
    for (const auto& [name, expected] : fromJSON) {
        std::string out = "old";
        EXPECT_TRUE(json[name]->getValue(out, false)) << name;
        EXPECT_EQ(out, expected) << name;
        EXPECT_EQ(json[name]->getValue(), expected) << name;
    }
    const std::pair<const char*, const char*> fromXML[] = {
        {"<n>x&amp;y</n>", "x&y"}, {"<n>plain</n>", "plain"}, {"<n>a\\tb</n>", "a\\tb"}};
    for (const auto& [xml, expected] : fromXML) {
        OneNode one(xml);
        std::string out;
        EXPECT_TRUE(one.node->getValue(out, false)) << xml;
        EXPECT_EQ(out, expected) << xml;
        EXPECT_EQ(one.node->getValue(), expected) << xml;
    }
    // A broken entity still fails the string getter.
    std::string out = "old";
    EXPECT_FALSE(OneNode("<n>a&foo;b</n>").node->getValue(out, false));
}

TEST(NodeValues, JSONReplyGetters)
{
    pelkXMLDoc doc;
    // The big number does not fit in 32 bits, and the id is a quoted string that looks like a
    // number, so its digits must come back as text.
    ASSERT_TRUE(doc.parseJSONFromCString(
        R"({"price":1.01,"size":-2.5e1,"id":"1.2345","n":12,"big":12345678901,"s":"x\"y","b":true})",
        0));
    double price = 0, size = 0;
    long big = 0;
    int n = 0;
    std::string id, s;
    bool b = false;
    EXPECT_TRUE(doc["price"]->getValue(price));
    EXPECT_DOUBLE_EQ(price, 1.01);
    EXPECT_TRUE(doc["size"]->getValue(size));
    EXPECT_DOUBLE_EQ(size, -25);
    EXPECT_TRUE(doc["big"]->getValue(big));
    EXPECT_EQ(big, 12345678901L);
    EXPECT_TRUE(*doc["n"] >> n);
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(doc["id"]->getValue(id, false));
    EXPECT_EQ(id, "1.2345");
    EXPECT_TRUE(*doc["s"] >> s);
    EXPECT_EQ(s, "x\"y");
    EXPECT_TRUE(*doc["b"] >> b);
    EXPECT_TRUE(b);
}

TEST(NodeValues, AttributesAndEnums)
{
    OneNode one("<n id=\"a&amp;b\" bad=\"&foo;\" xsi:type=\"ns:colourEnum\">green</n>");
    EXPECT_EQ(one.node->getAttribute("id", "none"), "a&b");
    EXPECT_EQ(one.node->getAttribute(std::string("missing"), "none"), "none");
    // An attribute that cannot be decoded gives the caller's default, just as a missing one does.
    // The encoded getter tells the cases apart: it hands out the stored text, or null when there
    // is no such attribute.
    EXPECT_EQ(one.node->getAttribute("bad", "fallback"), "fallback");
    EXPECT_EQ(one.node->getEncodedAttributeValue("id")->AsString(), "a&amp;b");
    EXPECT_EQ(one.node->getEncodedAttributeValue("nope"), nullptr);
    EXPECT_EQ(one.node->getAttribute("id", "x"), "a&b");
    EXPECT_STREQ(one.node->getXMLDocName(), "");

    int colour = 9;
    // This read has to come before the registration below, which stays in the shared instance for
    // the rest of the run.
    EXPECT_TRUE(one.node->getValue(colour));  // nothing registered: number 0
    EXPECT_EQ(colour, 0);
    // A null pointer ends the list. The array is static so that the names last as long as the
    // instance they are registered with.
    static const char* colours[] = {"red", "green", "blue", nullptr};
    pelkSoapEnums::instance()->addEnum("", "colourEnum", colours);
    EXPECT_TRUE(one.node->getValue(colour));
    EXPECT_EQ(colour, 1);
    // With the names registered, the index is written as its name: 2 stores "blue". An index of 5
    // lies past the three names and is refused.
    EXPECT_TRUE(one.node->setValue(2));
    EXPECT_EQ(one.node->getValue(), "blue");
    EXPECT_FALSE(one.node->setValue(5));
}

TEST(NodeValues, Streams)
{
    OneNode one("<n>5</n>");
    std::string text = "a&b";
    EXPECT_TRUE(*one.node << text);
    EXPECT_EQ(one.node->getXMLValue()->AsString(), "a&amp;b");
    std::string back;
    EXPECT_TRUE(*one.node >> back);
    EXPECT_EQ(back, "a&b");
}

// A number once read is kept with the node; every later write of the value
// is what the next read gives.
TEST(NodeValues, NumberReadAgainFollowsEveryWrite)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(R"({"a":1.5})", 0));
    pelkXMLNode* node = doc.getRootNode()->find("a");
    ASSERT_TRUE(node->found());
    const auto read = [&] {
        double value = -1;
        EXPECT_TRUE(node->getValue(value));
        return value;
    };
    EXPECT_EQ(read(), 1.5);
    // The second read is the one that can be served from the kept number; the writes below each
    // take another way in and must make that number stale.
    EXPECT_EQ(read(), 1.5);

    node->setValue(2.25);
    EXPECT_EQ(read(), 2.25);
    node->setValue("3.5", true);
    EXPECT_EQ(read(), 3.5);
    node->setXMLValue(pelkQuickString("4.75", true));
    EXPECT_EQ(read(), 4.75);
    // Assigning XML text replaces the node's content in place, so the pointer stays good while the
    // value changes.
    ASSERT_TRUE(*node = "<a>5.5</a>");
    EXPECT_EQ(read(), 5.5);
    node->clear();
    double value = -1;
    EXPECT_FALSE(node->getValue(value));
    EXPECT_EQ(value, 0);
    node->setValue(std::string("6.125"), true);
    EXPECT_EQ(read(), 6.125);
    // Only the type changes here, the text is still 6.125. The kept number must not answer for a
    // node whose type now refuses a double.
    node->setValueType(pelkQuickString("int", true));
    EXPECT_FALSE(node->getValue(value));
}

}  // namespace
