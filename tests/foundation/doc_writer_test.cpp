/*
 * Checks the text a document writes, as compact or indented XML and as JSON, and that reading it
 * back gives the same tree. The tables pin exact output, while random trees and copies are
 * compared through the dump helper, which shows names, attributes, values and JSON kinds. Copying
 * and assigning documents belong here because they carry the XML form over and so lose the JSON
 * types. The last test sends a document through a file and back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "foundation/doc/doc_document.h"
#include "tests/foundation/doc_test_support.h"
#include "tests/support/temp_home.h"

namespace {

TEST(DocWriters, XMLForms)
{
    struct Case {
        const char* xml;
        const char* compact;
        const char* indented;  // two blanks
    };
    // An element holding just text stays on one line in the indented form, while child elements
    // each get their own. An attribute value containing double quotes is written between single
    // quotes.
    const Case cases[] = {
        {"<e a=\"1\" b=\"2\"/>", "<e a=\"1\" b=\"2\"/>", "<e a=\"1\" b=\"2\"/>\n"},
        {"<r><c>7</c></r>", "<r><c>7</c></r>", "<r>\n  <c>7</c>\n</r>\n"},
        {"<a x=\"1\"><b/><c>7</c></a>", "<a x=\"1\"><b/><c>7</c></a>",
         "<a x=\"1\">\n  <b/>\n  <c>7</c>\n</a>\n"},
        {"<a k='say \"hi\"'>a &amp; b</a>", "<a k='say \"hi\"'>a &amp; b</a>",
         "<a k='say \"hi\"'>a &amp; b</a>\n"},
        {"<a>v<b/></a>", "<a>v<b/></a>", "<a>v\n  <b/>\n</a>\n"},
    };
    for (const Case& c : cases) {
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString(c.xml, 0)) << c.xml;
        EXPECT_EQ(doc.AsXML(nullptr, false), c.compact) << c.xml;
        EXPECT_EQ(doc.AsXMLIndented("  "), c.indented) << c.xml;
        // A level of -1 switches indenting off even though an indent string is given.
        EXPECT_EQ(doc.getRootNode()->AsXMLIndented("  ", -1), c.compact) << c.xml;
    }
    pelkXMLDoc nested;
    ASSERT_TRUE(nested.parseXMLFromCString("<a><b><c/></b></a>", 0));
    EXPECT_EQ(nested.AsXML(nullptr, true), "<a>\n\t<b>\n\t\t<c/>\n\t</b>\n</a>\n");
    pelkXMLDoc empty;
    EXPECT_EQ(empty.AsXML(nullptr, false), "");
    EXPECT_EQ(empty.AsJSON(), "{}");
}

TEST(DocWriters, JSONForms)
{
    struct Case {
        const char* source;
        const char* json;
    };
    // The root's name is dropped and its attributes and children become members. Siblings with the
    // same name join into an array, and an element with both an attribute and text puts the text
    // under its own name. Numbers keep their source spelling, so 1.5e3 is not rewritten, and
    // values from XML come out quoted since they have no JSON kind.
    const Case cases[] = {
        {"<n><x>1</x><x>2</x><y>3</y></n>", R"({"x":["1","2"],"y":"3"})"},
        {R"({"x":1,"x":2,"y":3})", R"({"x":[1,2],"y":3})"},
        {R"({"x":[1]})", R"({"x":[1]})"},
        {R"({"x":[]})", R"({"x":[""]})"},
        {"<n id=\"5\"><name>a</name></n>", R"({"id":"5","name":"a"})"},
        {"<r><n a=\"1\">v</n></r>", R"({"n":{"a":"1","n":"v"}})"},
        {R"({"o":{},"z":null,"t":true,"i":12,"r":1.5e3,"s":"a\"b\\"})",
         R"({"o":{},"z":null,"t":true,"i":12,"r":1.5e3,"s":"a\"b\\"})"},
        {"<n><s>a &quot;q&quot; &amp; \\ &#9;</s></n>", R"({"s":"a \"q\" & \\ \t"})"},
        {"<n k='x\"y'/>", R"({"k":"x\"y"})"},
        {R"({"@id":"a\"b","v":1})", R"({"id":"a\"b","v":1})"},
        {R"({"b":[{"x":2},{"x":3}]})", R"({"b":[{"x":2},{"x":3}]})"},
        // An entity XML does not know: the stored text, not an empty value.
        {"<n><a>A&nbsp;B</a></n>", R"({"a":"A&nbsp;B"})"},
        {"<n k=\"&zz; &amp;\">\"q\" &zz;</n>", R"({"k":"&zz; &amp;","n":"\"q\" &zz;"})"},
    };
    for (const Case& c : cases) {
        pelkXMLDoc doc;
        // JSON sources go through the same call, which accepts both formats.
        ASSERT_TRUE(doc.parseXMLFromCString(c.source, 0)) << c.source;
        EXPECT_EQ(doc.AsJSON(), c.json) << c.source;
    }
}

// Random trees of members, arrays and escaped strings survive
// JSON -> document -> JSON -> document with the same values.
TEST(DocWriters, JSONRoundTrip)
{
    std::mt19937 random(11);
    auto text = [&] {
        std::string s;
        for (int i = random() % 6; i > 0; --i)
            s += "ab\"\\/\n\t<&x"[random() % 10];
        std::string escaped;
        // Only the characters the writer itself escapes are escaped here, and the slash is left
        // plain. Otherwise the character-for-character comparison with the source below would
        // fail.
        for (char c : s) {
            if (c == '"' || c == '\\')
                escaped += '\\';
            if (c == '\n') {
                escaped += "\\n";
                continue;
            }
            if (c == '\t') {
                escaped += "\\t";
                continue;
            }
            escaped += c;
        }
        return "\"" + escaped + "\"";
    };
    std::function<std::string(int)> object = [&](int depth) {
        std::string out = "{";
        const int members = 1 + random() % 4;
        for (int m = 0; m < members; ++m) {
            if (m)
                out += ',';
            // Numbered keys keep the members of an object distinct; repeated names would be merged
            // into an array on writing.
            out += "\"k" + std::to_string(m) + "\":";
            // Below depth 2 only strings, numbers and flat arrays are drawn, which ends the
            // recursion: the deepest object is at depth 3.
            const int kind = depth > 2 ? random() % 3 : random() % 5;
            if (kind == 0)
                out += text();
            else if (kind == 1)
                out += std::to_string(static_cast<int>(random() % 1000) - 500);
            else if (kind == 2)
                out += "[1,2,3]";
            else if (kind == 3)
                out += object(depth + 1);
            else
                out += "[" + object(depth + 1) + "," + object(depth + 1) + "]";
        }
        return out + "}";
    };
    for (int round = 0; round < 200; ++round) {
        const std::string source = object(0);
        pelkXMLDoc first, second;
        ASSERT_TRUE(first.parseJSONFromCString(source.c_str(), 0)) << source;
        const std::string written = first.AsJSON();
        EXPECT_EQ(written, source);
        ASSERT_TRUE(second.parseJSONFromCString(written.c_str(), 0)) << written;
        // Comparing the dumps also covers the JSON kinds and array marks, which equal text alone
        // would not prove.
        EXPECT_EQ(dump(first), dump(second)) << source;
    }
}

TEST(DocWriters, JSONOfSetValuesDecodesToTheValue)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(R"({"a":"x"})", 0));
    // The setter stores this XML-encoded, so the writer has to decode the entities and then escape
    // for JSON; skipping either step would change the value read back.
    const std::string value = "q\"uote\\ <tag> & \x01 \xC3\xA9";
    ASSERT_TRUE(doc["a"]->setValue(value, true));
    doc.getRootNode()->setAttribute("at", "<\"'>");
    const std::string written = doc.AsJSON();
    pelkXMLDoc back;
    ASSERT_TRUE(back.parseJSONFromCString(written.c_str(), 0)) << written;
    EXPECT_EQ(back["a"]->getValue(), value);
    EXPECT_EQ(back["at"]->getValue(), "<\"'>");
}

TEST(DocWriters, CopyGoesThroughXML)
{
    pelkXMLDoc json;
    ASSERT_TRUE(json.parseJSONFromCString(R"({"a":1,"b":[2,3],"@id":"7","s":"t"})", 0));
    pelkXMLDoc copy(json);
    // No kind mark follows the values, and the array b has become two plain siblings.
    EXPECT_EQ(dump(copy), "root @id=7\n  a =1\n  b =2\n  b =3\n  s =t\n");
    EXPECT_FALSE(copy.getRootNode()->isJSONTypeSet());
    pelkXMLDoc assigned;
    assigned = copy;
    EXPECT_EQ(assigned.AsXML(nullptr, false), copy.AsXML(nullptr, false));
    pelkXMLDoc empty;
    assigned = empty;
    EXPECT_EQ(assigned.getRootNode(), nullptr);
    // Going through a reference to the same object makes this a self-assignment, here of a
    // document without a root.
    const pelkXMLDoc& itself = assigned;
    assigned = itself;
    EXPECT_EQ(assigned.getRootNode(), nullptr);
}

TEST(DocWriters, WriteToFile)
{
    TempHome home;
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<s><v a=\"1\">x</v></s>", 0));
    const std::string path = home.file("out.xml");
    EXPECT_GT(doc.writeToFile(path.c_str()), 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The file gets the compact form, without a final newline.
    EXPECT_EQ(text.str(), "<s><v a=\"1\">x</v></s>");
    pelkXMLDoc back;
    EXPECT_TRUE(back.parseXMLFromFile(path));
    EXPECT_EQ(dump(back), dump(doc));
    // A directory that does not exist makes the write report 0 instead of a positive result.
    EXPECT_EQ(doc.writeToFile((home.path() + "/missing/dir/x.xml").c_str()), 0);
}

}  // namespace
