#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "foundation/doc/doc_document.h"
#include "tests/foundation/doc_test_support.h"
#include "tests/support/temp_home.h"

namespace {

struct TreeCase {
    const char* xml;
    const char* tree;
};

const TreeCase trees[] = {
    {"<a>   </a>", "a\n"},
    {"<a>  x y  </a>", "a =x y  \n"},
    {"<a>A &amp; B</a>", "a =A &amp; B\n"},
    {"<a><![CDATA[<x>]]></a>", "a =<![CDATA[<x>]]>\n"},
    {"<r><a k=\"v\"/><b k=\"\"/></r>", "r\n  a @k=v\n  b @k=\n"},
    {"<r k='1' name=\"n\"><c/>\n<d>t</d></r>", "r @k=1 @name=n\n  c\n  d =t\n"},
    {"<a\r>x</a\r>", "a\r =x\n"},
    {"<a/><b/>", "b\n"},
    {"<a><b>", "a\n  b\n"},
    {"<a x=\"1\"", "a @x=1\n"},
    {"<a>x</a >", "a =x\n"},
    {"<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE r [<!ENTITY e \"x\">]>\n<r/>", "r\n"},
    {"<!-- lead -->\n<?xml version=\"1.0\"?><r/>", "r\n"},
    {"<!DOCTYPE r><r/>", "r\n"},
    {"<v xsi:type=\"xsd:int\">1</v>", "v @xsi:type=xsd:int =1 type:int\n"},
    {"<v xsi:type=\"ns:colourEnum\"/>", "v @xsi:type=ns:colourEnum type:colourEnum\n"},
    {"<v xsi:type=\"ns:Market\"/>", "v @xsi:type=ns:Market type:=Market\n"},
    {"<v xsi:type=\"ns:abc\"/>", "v @xsi:type=ns:abc type:abc\n"},
    {"<v xsi:type=\"plain\"/>", "v @xsi:type=plain type:=plain\n"},
};

TEST(XMLParser, Trees)
{
    for (const TreeCase& c : trees) {
        pelkXMLDoc doc;
        EXPECT_TRUE(doc.parseXMLFromCString(c.xml, static_cast<long>(std::strlen(c.xml))))
            << c.xml << ": " << doc.getErrorDesc();
        EXPECT_EQ(dump(doc), c.tree) << c.xml;
    }
}

TEST(XMLParser, Errors)
{
    struct Case {
        const char* xml;
        int code;
        const char* desc;
        int offset;
    };
    const Case cases[] = {
        {"<a>A &amp B</a>", 8, "Element value not formed properly", -1},
        {"<a>x > y</a>", 8, "Element value not formed properly", -1},
        {"<a><![CDATA[x</a>", 8, "CDATA closing sequence not found", -1},
        {"<a k=v/>", 7, "Unable to parse attribute", -1},
        {"<a k= \"v\"/>", 7, "Unable to parse attribute", -1},
        {"<a k=\"x<y\"/>", 7, "Unable to parse attribute", -1},
        {"<a k=\"<\"/>", 7, "Unable to parse attribute", -1},
        {"<a k=\"&bad\"/>", 7, "Unable to parse attribute", -1},
        {" {\"a\":1}", 4, "Open Tag not found", 1},
        {"[1]", 4, "Open Tag not found", 0},
        {"<?xml version=\"1.0\"", 4, "Open Tag not found", 0},
        {"<a><b/>text</a>", 4, "Open Tag Expected", 7},
        {"<a><!-- c -->text</a>", 4, "Open Tag Expected", 13},
        {"<a></ a>", 5, "Close tag name is missing", 5},
        {"<a></a", 5, "Close tag name is missing", 6},
        {"<a></b>", 3, "Unexpected close tag for element 'b' within node 'a'", 7},
        {"<a/></a>", 3, "Unexpected close tag for element 'a' without corresponding open tag node",
         8},
        {"<a=b/>", 4, "Open tag name is invalid", 2},
        {"<a x=\"1\" <", 4, "Open Tag contains invalid character", 9},
        {"<!-- open", 6, "Comment closing sequence is missing", 0},
        {"<a><!-- open</a>", 6, "Comment closing sequence is missing", 4},
        {"<a><!DOCTYPE x [ </a>", 11, "DOCTYPE closing sequence is missing", -1},
        {"<r/><?xml version=\"1.0\"?>", 7, "Unable to parse attribute", -1},
        {"<r><x version=\"1\"?></r>", 7, "Unable to parse attribute", -1},
    };
    for (const Case& c : cases) {
        pelkXMLDoc doc;
        EXPECT_FALSE(doc.parseXMLFromCString(c.xml, 0)) << c.xml;
        EXPECT_EQ(doc.getErrorCode(), c.code) << c.xml;
        EXPECT_STREQ(doc.getErrorDesc(), c.desc) << c.xml;
        if (c.offset >= 0) {
            EXPECT_EQ(doc.getErrorSourceOffset(), c.offset) << c.xml;
        }
    }
}

// A close tag is matched against the open element's name as a whole, a
// word at a time: names of every length up to three words, closed by
// themselves, by names that differ in their first or last byte, and by
// names a byte longer or shorter; also cut short at the end of the text.
TEST(XMLParser, CloseTagRepeatsTheWholeOpenName)
{
    for (int length = 1; length <= 24; ++length) {
        std::string name;
        for (int i = 0; i < length; ++i)
            name += static_cast<char>('a' + i);
        std::string firstDiffers = name;
        firstDiffers.front() = 'Z';
        std::string lastDiffers = name;
        lastDiffers.back() = 'Z';
        const std::string wrong[] = {firstDiffers, lastDiffers, name + "z",
                                     name.substr(0, name.size() - 1)};
        pelkXMLDoc doc;
        const std::string good = "<r><" + name + ">v</" + name + "></r>";
        EXPECT_TRUE(doc.parseXMLFromCString(good.c_str(), static_cast<long>(good.size())))
            << good << ": " << doc.getErrorDesc();
        EXPECT_EQ(dump(doc), "r\n  " + name + " =v\n") << good;
        for (const std::string& close : wrong) {
            const std::string xml = "<r><" + name + ">v</" + close + "></r>";
            EXPECT_FALSE(doc.parseXMLFromCString(xml.c_str(), static_cast<long>(xml.size())));
            if (close.empty()) {  // "</>"
                EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::PARSE_CLOSE_TAG_MALFORMED) << xml;
                continue;
            }
            EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::PARSE_UNEXPECTED_CLOSE_TAG) << xml;
            EXPECT_EQ(doc.getErrorDesc(),
                      "Unexpected close tag for element '" + close + "' within node '" + name + "'")
                << xml;
        }
        for (size_t cut = 0; cut <= name.size(); ++cut) {
            const std::string xml = "<" + name + "></" + name.substr(0, cut);
            EXPECT_FALSE(doc.parseXMLFromCString(xml.c_str(), static_cast<long>(xml.size())));
            EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::PARSE_CLOSE_TAG_MALFORMED) << xml;
        }
    }
}

// The parser notes whether a name holds a colon as it scans it: only such
// a name matches a step by its local part.
TEST(XMLParser, ColonsFoundWhileScanningNames)
{
    const char* xml =
        "<ns:r><a:b/><ab/><longer-prefix:c/><abcdefghijkl/><abcdefghijk:l/><:d/></ns:r>";
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString(xml, 0)) << doc.getErrorDesc();
    pelkXMLNode* root = doc.getRootNode();
    EXPECT_TRUE(root->nodeNameEquals("r", true));
    EXPECT_FALSE(root->nodeNameEquals("r", false));
    const struct {
        const char* local;
        bool matches;
    } children[] = {{"b", true}, {"b", false}, {"c", true}, {"l", false}, {"l", true}, {"d", true}};
    ASSERT_EQ(root->childCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(root->childAt(i)->nodeNameEquals(children[i].local, true), children[i].matches)
            << root->childAt(i)->getNodeName()->AsString();
}

// What follows a close tag's name decides whether the name ends there,
// whatever its length: a blank, tab, line feed, "/" or ">" ends it; a
// carriage return, a colon or another name byte belong to it (so the tag
// closes another element); "=", "&", a quote or "<" make it malformed.
TEST(XMLParser, CloseTagNameEndsWhereTheScannerEndsIt)
{
    struct Tail {
        const char* text;
        int code;
        const char* extra;  // what the message's close name adds to the open name
        int offset;         // of the error, from the byte after the name
    };
    const Tail tails[] = {
        {">", pelkXMLDoc::OK, "", 0},
        {" >", pelkXMLDoc::OK, "", 0},
        {"\t>", pelkXMLDoc::OK, "", 0},
        {"\n>", pelkXMLDoc::OK, "", 0},
        {"\r>", pelkXMLDoc::PARSE_UNEXPECTED_CLOSE_TAG, "\r", 2},
        {":>", pelkXMLDoc::PARSE_UNEXPECTED_CLOSE_TAG, ":", 2},
        {"x>", pelkXMLDoc::PARSE_UNEXPECTED_CLOSE_TAG, "x", 2},
        {"=>", pelkXMLDoc::PARSE_CLOSE_TAG_MALFORMED, nullptr, 0},
        {"&>", pelkXMLDoc::PARSE_CLOSE_TAG_MALFORMED, nullptr, 0},
        {"'>", pelkXMLDoc::PARSE_CLOSE_TAG_MALFORMED, nullptr, 0},
        {"/>", pelkXMLDoc::PARSE_CLOSE_TAG_MALFORMED, nullptr, 0},
        {" x>", pelkXMLDoc::PARSE_CLOSE_TAG_MALFORMED, nullptr, 1},
        {"", pelkXMLDoc::PARSE_CLOSE_TAG_MALFORMED, nullptr, 0},  // "</r>" follows
    };
    for (int length : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 40}) {
        std::string name;
        for (int i = 0; i < length; ++i)
            name += static_cast<char>('a' + i % 26);
        if (length > 2)
            name[length / 2] = ':';
        for (const Tail& tail : tails) {
            const std::string head = "<r><" + name + ">v</" + name;
            const std::string xml = head + tail.text + "</r>";
            pelkXMLDoc doc;
            EXPECT_EQ(doc.parseXMLFromCString(xml.c_str(), 0), tail.code == pelkXMLDoc::OK) << xml;
            EXPECT_EQ(doc.getErrorCode(), tail.code) << xml;
            if (tail.code == pelkXMLDoc::OK) {
                EXPECT_EQ(dump(doc), "r\n  " + name + " =v\n") << xml;
                continue;
            }
            EXPECT_EQ(doc.getErrorSourceOffset(), static_cast<int>(head.size()) + tail.offset)
                << xml;
            EXPECT_EQ(doc.getErrorDesc(), tail.extra
                                              ? "Unexpected close tag for element '" + name
                                                    + tail.extra + "' within node '" + name + "'"
                                              : std::string("Close tag name is missing"))
                << xml;
        }
    }
}

// A close tag whose name runs to the very end of the text: the text alone
// in a block of its own size (read in place, and copied with lengths that
// cut it anywhere), so a read past its NUL is a sanitizer report.
TEST(XMLParser, CloseTagNameAtTheEndOfTheBlock)
{
    for (int length : {1, 4, 7, 8, 9, 16, 17, 40}) {
        const std::string name(static_cast<size_t>(length), 'n');
        const std::string xml = "<" + name + ">v</" + name + ">";
        for (size_t cut = name.size() + 5; cut <= xml.size(); ++cut) {  // from "</"
            const bool whole = cut == xml.size();
            char* inPlace = static_cast<char*>(std::malloc(cut + 1));
            ASSERT_NE(inPlace, nullptr);
            std::memcpy(inPlace, xml.data(), cut);
            inPlace[cut] = 0;
            char* copied = static_cast<char*>(std::malloc(cut));
            ASSERT_NE(copied, nullptr);
            std::memcpy(copied, xml.data(), cut);
            for (bool copy : {false, true}) {
                pelkXMLDoc doc;
                const bool parsed = copy ? doc.parseXMLFromCString(copied, static_cast<long>(cut))
                                         : doc.parseXMLFromCString(inPlace, 0);
                const std::string what = xml.substr(0, cut) + (copy ? " (copied)" : " (in place)");
                EXPECT_EQ(parsed, whole) << what;
                if (whole)
                    continue;
                EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::PARSE_CLOSE_TAG_MALFORMED) << what;
                EXPECT_EQ(doc.getErrorSourceOffset(), static_cast<int>(cut)) << what;
            }
            std::free(inPlace);
            std::free(copied);
        }
    }
}

// An element's text, or the close tag after it, cut off by the end of
// the text: each text alone in a block of its own size (read in place and
// copied), so a read past its NUL is a sanitizer report.
TEST(XMLParser, TextCutAtTheEndOfTheBlock)
{
    const struct {
        const char* xml;
        int code;
    } cases[] = {
        {"<a>v", pelkXMLDoc::PARSE_VALUE_EXPECTED},
        {"<a>12.5", pelkXMLDoc::PARSE_VALUE_EXPECTED},
        {"<r><abc>v w", pelkXMLDoc::PARSE_VALUE_EXPECTED},
        {"<a>v<", pelkXMLDoc::PARSE_OPEN_TAG_EXPECTED},
        {"<a>v</", pelkXMLDoc::PARSE_CLOSE_TAG_MALFORMED},
        {"<r> <a>v</a", pelkXMLDoc::PARSE_CLOSE_TAG_MALFORMED},
    };
    for (const auto& c : cases) {
        const size_t size = std::strlen(c.xml);
        char* inPlace = static_cast<char*>(std::malloc(size + 1));
        ASSERT_NE(inPlace, nullptr);
        std::memcpy(inPlace, c.xml, size + 1);
        char* copied = static_cast<char*>(std::malloc(size));
        ASSERT_NE(copied, nullptr);
        std::memcpy(copied, c.xml, size);
        for (bool copy : {false, true}) {
            pelkXMLDoc doc;
            EXPECT_FALSE(copy ? doc.parseXMLFromCString(copied, static_cast<long>(size))
                              : doc.parseXMLFromCString(inPlace, 0))
                << c.xml;
            EXPECT_EQ(doc.getErrorCode(), c.code) << c.xml;
            EXPECT_EQ(doc.getErrorSourceOffset(), static_cast<int>(size)) << c.xml;
        }
        std::free(inPlace);
        std::free(copied);
    }
}

// A name's local part is what follows any of its colons, wherever the
// colons sit in the name (the parser marks the name while scanning it).
TEST(XMLParser, LocalNamesAfterColonsAnywhere)
{
    const struct {
        const char* name;
        const char* step;
        bool matches;
    } cases[] = {
        {"a:b:c", "c", true},
        {"a:b:c", "b:c", true},
        {"a:b:c", "b", false},
        {"a:b:c", "a:b", false},
        {":abcdefghijk", "abcdefghijk", true},
        {"abcdefghijk:", "k", false},
        {"abcdefg:hijklmnop", "hijklmnop", true},
        {"abcdefgh:ijklmnop", "ijklmnop", true},
        {"abcdefghijklmno:p", "p", true},
        {"abcdefghijklmnop", "p", false},
        {"\xc3\xa9t\xc3\xa9:\xc3\xa9", "\xc3\xa9", true},
    };
    for (const auto& c : cases) {
        const std::string xml = std::string("<r><") + c.name + "/></r>";
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString(xml.c_str(), 0)) << xml << ": " << doc.getErrorDesc();
        pelkXMLNode* child = doc.getRootNode()->childAt(0);
        EXPECT_EQ(child->nodeNameEquals(c.step, true), c.matches) << c.name << " " << c.step;
        EXPECT_FALSE(child->nodeNameEquals(c.step, false)) << c.name << " " << c.step;
        EXPECT_EQ(doc.getRootNode()->find(c.step, false) == child, c.matches)
            << c.name << " " << c.step;
    }
}

TEST(XMLParser, FailedParseKeepsNodesAndReportsPosition)
{
    pelkXMLDoc doc;
    EXPECT_FALSE(doc.parseXMLFromCString("<r>\n  <a>1</a>\n  <b></c>\n</r>", 0));
    ASSERT_NE(doc.getRootNode(), nullptr);
    EXPECT_EQ(doc.getRootNode()->childCount(), 2);
    EXPECT_EQ(doc.getErrorSourceLine(), 3);
    EXPECT_EQ(doc.getErrorSourceCol(), 10);
    const std::string verbose = doc.getErrorDescVerbose();
    EXPECT_NE(verbose.find("\nError Line:  3\nError Col:   10\nError Offset:24\n"),
              std::string::npos)
        << verbose;
    EXPECT_NE(verbose.find("\nError is near: \n</r>"), std::string::npos) << verbose;

    EXPECT_FALSE(doc.parseXMLFromCString("x", 0));
    EXPECT_EQ(doc.getErrorDescVerbose(),
              "Error Code:  4\nError String:PARSE_OPEN_TAG_EXPECTED\nError Line:  1\nError Col:   1"
              "\nError Offset:0\nDescription: Open Tag not found\nError is near: x");
}

TEST(XMLParser, SourcesAndHandOver)
{
    pelkXMLDoc doc;
    EXPECT_FALSE(doc.parseXMLFromCString("<a/>", -1));
    EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::SOURCE_INVALID);
    EXPECT_EQ(doc.getErrorSourceOffset(), 0);
    EXPECT_FALSE(doc.parseXMLFromCString(nullptr, 4));
    EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::OK);
    EXPECT_FALSE(doc.parseXMLFromCString("   ", 0));
    EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::OK);
    EXPECT_TRUE(doc.parseXMLFromCString("{\"a\":1}", 0));
    EXPECT_EQ(dump(doc), "root\n  a =1 #7\n");
    EXPECT_TRUE(doc = "<x>1</x>");
    EXPECT_EQ(dump(doc), "x =1\n");
    EXPECT_EQ(doc.getRootNode()->getXMLText()->AsString(), "<x>1</x>");
}

TEST(XMLParser, ElementTextSpansTheElement)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r> <a k=\"1\">v</a> <b/> </r>", 0));
    pelkXMLNode* root = doc.getRootNode();
    EXPECT_EQ(root->childAt(0)->getXMLText()->AsString(), "<a k=\"1\">v</a>");
    EXPECT_EQ(root->childAt(1)->getXMLText()->AsString(), "<b/>");
    EXPECT_EQ(root->getXMLText()->AsString(), "<r> <a k=\"1\">v</a> <b/> </r>");
    EXPECT_TRUE(root->childAt(0)->isModified());
    EXPECT_EQ(root->getNodeType(), xmlNodeRoot);
    EXPECT_EQ(root->childAt(0)->getParentNode(), root);
}

TEST(XMLParser, AttributeScanner)
{
    struct Case {
        const char* text;
        bool strict;
        bool ok;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"k=\"v\"", true, true, "k", "v"},
        {"k='v']", true, true, "k", "v"},
        {"k=\"v\" ", true, false, "", ""},
        {"k=\"v\" ", false, true, "k", "v"},
        {"k =\"a&amp;b\"", false, true, "k", "a&amp;b"},
        {"k=\t\"v\"", false, false, "", ""},
        {"k=", false, true, "k", ""},
        {"k=v", false, false, "", ""},
        {"=v", false, false, "", ""},
        {"k=\"open", false, false, "", ""},
        // Inside quotes: the other quote is text, a reference a unit.
        {"k=\"it's\"", false, true, "k", "it's"},
        {"k='say \"hi\"'", false, true, "k", "say \"hi\""},
        {"k=\"&lt;&amp;\"", false, true, "k", "&lt;&amp;"},
        {"k=\"a<b\"", false, false, "", ""},
        {"k=\"a&amp\"", false, false, "", ""},
        {"k='a&q\"x;'", false, false, "", ""},
    };
    for (const Case& c : cases) {
        pelkQuickString name, value;
        const int result = pelkXMLDoc::getAttributeFromCString(name, value, c.text, c.strict);
        EXPECT_EQ(result > 0, c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(name.AsString(), c.name) << c.text;
        EXPECT_EQ(value.AsString(), c.value) << c.text;
    }
    EXPECT_EQ(pelkXMLDoc::skipAttrChar("a"), 1);
    EXPECT_EQ(pelkXMLDoc::skipAttrChar("&lt;x"), 4);
    EXPECT_LT(pelkXMLDoc::skipAttrChar("&lt"), 0);
}

TEST(XMLParser, DirectValueReaders)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<a><![CDATA[x<y]]></a>", 0));
    ASSERT_TRUE(doc.setCursor(3));
    EXPECT_TRUE(doc.getCDATAValue());
    EXPECT_EQ(doc.getTokenName().AsString(), "x<y");
    EXPECT_FALSE(doc.getCDATAValue());  // now at "</a>"

    ASSERT_TRUE(doc.parseXMLFromCString("<a>b &amp; c</a><z>'q'</z>", 0));
    ASSERT_TRUE(doc.setCursor(3));
    EXPECT_TRUE(doc.getCompoundValue());
    EXPECT_EQ(doc.getTokenName().AsString(), "b &amp; c");
    ASSERT_TRUE(doc.setCursor(19));  // at the quote of 'q'
    EXPECT_FALSE(doc.getCompoundValue());
    ASSERT_TRUE(doc.setCursor(20));
    EXPECT_FALSE(doc.getCompoundValue());  // the closing quote
    EXPECT_FALSE(doc.setCursor(999));
}

TEST(XMLParser, NestingLimit)
{
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        return text;
    };
    pelkXMLDoc doc;
    EXPECT_TRUE(doc.parseXMLFromCString(nested(512).c_str(), 0));
    EXPECT_FALSE(doc.parseXMLFromCString(nested(513).c_str(), 0));
    EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::PARSE_OPEN_TAG_EXPECTED);
    EXPECT_STREQ(doc.getErrorDesc(), "Nesting too deep");
    EXPECT_EQ(doc.getErrorSourceOffset(), 512 * 3);
}

TEST(XMLParser, Files)
{
    TempHome home;
    const std::string path = home.path() + "/settings.xml";
    std::ofstream(path) << "{\"a\":1}";
    pelkXMLDoc doc;
    EXPECT_FALSE(doc.parseXMLFromFile(path));  // files are XML only
    EXPECT_STREQ(doc.getErrorDesc(), "Open Tag not found");
    std::ofstream(path) << "\n<s><v>1</v></s>";
    EXPECT_TRUE(doc.parseXMLFromFile(path));
    EXPECT_EQ(dump(doc), "s\n  v =1\n");
    EXPECT_FALSE(doc.parseXMLFromFile(home.path() + "/missing.xml"));
    EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::NO_MEMORY);
    EXPECT_STREQ(doc.getErrorDesc(), "Either file does not exist or malloc() failed");
}

// Wide attribute lists, from XML and from JSON "@" members: each takes a
// constant time to add (they took seconds at this size when every one
// walked the list), and they keep the list's rules: first-seen order, a
// repeated name updates the first pair, "name" feeds the name test. The
// writers and a node copy pass over them once too.
TEST(XMLParser, WideAttributeListsStayLinear)
{
    constexpr int count = 20000;
    std::string xml = "<r><e", json = "{\"e\":{", members = "{\"e\":[";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        xml += " a" + n + "=\"v" + n + "\"";
        json += "\"@a" + n + "\":\"v" + n + "\",";
        // Each object of the array lands in the same array node, between
        // children of other nodes: the appender must outlive one object.
        members += std::string(i ? "," : "") + "{\"@a" + n + "\":\"v" + n + "\"}";
    }
    xml += " a7=\"again\" name=\"who\"/></r>";
    json += "\"@a7\":\"again\",\"@name\":\"who\"}}";
    members += "]}";
    pelkXMLDoc fromXML, fromJSON, fromArray;
    ASSERT_TRUE(fromXML.parseXMLFromCString(xml.c_str(), 0));
    ASSERT_TRUE(fromJSON.parseJSONFromCString(json.c_str(), 0));
    ASSERT_TRUE(fromArray.parseJSONFromCString(members.c_str(), 0));
    for (pelkXMLDoc* doc : {&fromXML, &fromJSON, &fromArray}) {
        pelkXMLNode* e = (*doc)["e"];
        ASSERT_TRUE(e->found());
        int pairs = 0;
        for (const pelkKeyValuePair* pair = e->getAttributes()->head; pair;
             pair = pair->next, ++pairs)
            if (pairs < count) {
                ASSERT_EQ(pair->key.AsString(), "a" + std::to_string(pairs));
            }
        EXPECT_EQ(pairs, doc == &fromArray ? count : count + 1);
        EXPECT_EQ(e->getAttribute("a19999", ""), "v19999");
    }
    EXPECT_EQ(fromXML["e"]->getAttribute("a7", ""), "again");
    EXPECT_EQ(fromJSON["e"]->getAttribute("a7", ""), "again");
    EXPECT_TRUE(fromXML.getRootNode()->find("who")->found());
    EXPECT_TRUE(fromJSON.getRootNode()->find("who")->found());

    const std::string written = fromXML.AsJSON();
    EXPECT_EQ(written.size(), fromJSON.AsJSON().size());
    EXPECT_NE(written.find("\"a19999\":\"v19999\""), std::string::npos);
    pelkXMLNode* copy = fromXML.copyNodes(fromXML["e"], true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getAttribute("a19999", ""), "v19999");
}

}  // namespace

namespace {

// The best of three runs of `work`, in seconds per byte of `bytes`.
template <class Work>
double secondsPerByte(size_t bytes, Work work)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best / static_cast<double>(bytes);
}

std::string repeated(const char* open, const char* pattern, const char* close, int count)
{
    std::string text = open;
    char item[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(item, sizeof item, pattern, i ? "," : "", i, i);
        text += item;
    }
    return text + close;
}

}  // namespace

// A wide attribute list costs about what as many children cost, per byte
// of input, to parse, to write and to copy (1-2 times in Release, up to 9
// under ThreadSanitizer, which watches the pairs' allocations): measured
// against the plain content in the same process, so a slow machine moves
// both sides, while a quadratic list (each pair walking the ones before
// it) is over a hundred times slower at this width.
TEST(XMLParser, WideAttributeListsCostWhatChildrenCost)
{
    constexpr int count = 20000;
    constexpr double bound = 20;
    const std::string attributes = repeated("<e", " a%.0s%d=\"v%d\"", "/>", count);
    const std::string children = repeated("<e>", "<c%.0s>%d.%d</c>", "</e>", count);
    const std::string atMembers = repeated("{\"e\":{", "%s\"@a%d\":\"v%d\"", "}}", count);
    const std::string plainMembers = repeated("{\"e\":{", "%s\"a%d\":\"v%d\"", "}}", count);

    const auto parseCost = [](const std::string& text, bool json) {
        return secondsPerByte(text.size(), [&] {
            pelkXMLDoc doc;
            ASSERT_TRUE(json ? doc.parseJSONFromCString(text.c_str(), 0)
                             : doc.parseXMLFromCString(text.c_str(), 0));
        });
    };
    EXPECT_LT(parseCost(attributes, false) / parseCost(children, false), bound);
    EXPECT_LT(parseCost(atMembers, true) / parseCost(plainMembers, true), bound);

    pelkXMLDoc wide, plain;
    ASSERT_TRUE(wide.parseXMLFromCString(attributes.c_str(), 0));
    ASSERT_TRUE(plain.parseXMLFromCString(children.c_str(), 0));
    const auto writeCost = [](pelkXMLDoc& doc, bool json) {
        const size_t bytes = (json ? doc.AsJSON() : doc.AsXML(nullptr, false)).size();
        return secondsPerByte(bytes, [&] {
            const std::string text = json ? doc.AsJSON() : doc.AsXML(nullptr, false);
            EXPECT_EQ(text.size(), bytes);
        });
    };
    EXPECT_LT(writeCost(wide, true) / writeCost(plain, true), bound);
    EXPECT_LT(writeCost(wide, false) / writeCost(plain, false), bound);

    const auto copyCost = [](pelkXMLDoc& doc, size_t bytes) {
        return secondsPerByte(bytes, [&] {
            pelkXMLDoc into;
            ASSERT_NE(into.copyNodes(doc.getRootNode(), false), nullptr);
        });
    };
    EXPECT_LT(copyCost(wide, attributes.size()) / copyCost(plain, children.size()), bound);
}
