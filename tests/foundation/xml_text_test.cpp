/*
 * Pins how text becomes XML content: AsXMLText escapes markup and drops control bytes but keeps
 * tab, LF and CR, and appendXMLElement adds a whole element to a string.
 */
#include "foundation/xml_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(XMLText, EscapesMarkupAndDropsControlBytes)
{
    // The explicit length 7 keeps the NUL byte; splitting the literal stops \x1f from absorbing
    // the c as a hex digit.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"12345-0 all \"quoted\" 'single'", "12345-0 all \"quoted\" 'single'"},
        {"a&b<c>d", "a&amp;b&lt;c&gt;d"},
        {"&amp;", "&amp;amp;"},
        {"</slRunner><x>", "&lt;/slRunner&gt;&lt;x&gt;"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {std::string("a\0b\x01\x1f"
                     "c\x7f",
                     7),
         "abc\x7f"},
        {"\xc2\xa3 5", "\xc2\xa3 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AsXMLText(c.in), c.out) << c.in;
}

TEST(XMLText, AppendsElements)
{
    std::string out = "<r>";
    appendXMLElement(out, "name", "a<b");
    appendXMLElement(out, "empty", "");
    out += "</r>";
    EXPECT_EQ(out, "<r><name>a&lt;b</name><empty></empty></r>");
}
