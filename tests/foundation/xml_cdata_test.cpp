/*
 * Checks how text is made fit for CDATA sections: control bytes are dropped, and each "]]>" in the
 * text is split over two sections so it cannot end one early. Fixed cases pin the exact output,
 * both for the appending function and for the one that adds the wrapping. Random texts are then
 * read back section by section and must give the same content.
 */
#include "foundation/xml_cdata.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

TEST(XMLCData, SplitsTerminatorsAndDropsControlBytes)
{
    // "]]>" turns into "]]", a close, a new opening and ">". In "]]\x01>" the terminator only
    // forms once the control byte is gone, so dropping has to come before the check.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"Home v Away (15:00)", "Home v Away (15:00)"},
        {"a&b<c>d \"q\" 'a'", "a&b<c>d \"q\" 'a'"},
        {"]]>", "]]]]><![CDATA[>"},
        {"x]]>y]]>", "x]]]]><![CDATA[>y]]]]><![CDATA[>"},
        {"]]]>", "]]]]]><![CDATA[>"},
        {"] ]> ]>", "] ]> ]>"},
        {"]]\x01>", "]]]]><![CDATA[>"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {std::string("a\0b\x1f"
                     "c\x7f",
                     6),
         "abc\x7f"},
        {"\xc3\xa9 \xc2\xa3", "\xc3\xa9 \xc2\xa3"},
    };
    for (const auto& c : cases) {
        std::string out = "<![CDATA[";
        appendXMLCDataText(out, c.in);
        EXPECT_EQ(out, "<![CDATA[" + c.out) << c.in;
        EXPECT_EQ(AsXMLCData(c.in), "<![CDATA[" + c.out + "]]>") << c.in;
    }
}

TEST(XMLCData, TerminatorAcrossPiecesIsSplit)
{
    std::string out = "<![CDATA[";
    appendXMLCDataText(out, "a]]");
    // The first piece ends in "]]", so the split depends on looking back at what out already
    // holds.
    appendXMLCDataText(out, ">b");
    EXPECT_EQ(out, "<![CDATA[a]]]]><![CDATA[>b");
}

// Reads back what an XML parser would see: the sections' contents joined.
// Fails the test when a section is left open or text stands outside one.
static std::string readSections(const std::string& xml)
{
    static const std::string open = "<![CDATA[", close = "]]>";
    std::string content;
    size_t at = 0;
    while (at < xml.size()) {
        EXPECT_EQ(xml.compare(at, open.size(), open), 0) << xml;
        at += open.size();
        const size_t end = xml.find(close, at);
        EXPECT_NE(end, std::string::npos) << xml;
        // EXPECT_NE does not stop the function, so the loop must be left before npos is used as a
        // position.
        if (end == std::string::npos)
            break;
        content.append(xml, at, end - at);
        at = end + close.size();
    }
    return content;
}

TEST(XMLCData, RandomTextsSurviveAsOneContent)
{
    std::mt19937 random(16);
    // "]" is listed twice to make terminators more frequent among the short texts.
    const char alphabet[] = {']', ']', '>', '<', '[', '&', 'a', '\x02', '\n'};
    for (int round = 0; round < 2000; ++round) {
        std::string text, expected;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) {
            const char c = alphabet[random() % sizeof alphabet];
            text += c;
            if (c != '\x02')
                expected += c;
        }
        EXPECT_EQ(readSections(AsXMLCData(text)), expected) << text;
    }
}
