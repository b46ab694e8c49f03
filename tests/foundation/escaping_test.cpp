/*
 * Pins the exact results of the text helpers for URL queries and quoted fields: percent-escaping
 * and its reverse, reading and setting query parameters, scanning name and value pairs, and
 * replacing substrings. Each test is a table of inputs and expected outputs, including empty,
 * unfinished and out-of-range input. The forms that write into a caller's buffer are also checked
 * for the byte just past its end. Out-parameters start as "stale" to show that the functions reset
 * them even when nothing is found.
 */
#include "foundation/escaping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const size_t npos = std::string::npos;

TEST(Escaping, EscapesReservedControlAndHighBytes)
{
    // A blank stays a blank, neither %20 nor a plus sign. UTF-8 text is escaped byte by byte, with
    // capital hex digits.
    const std::pair<std::string, std::string> cases[] = {
        {"x=1&y/z?", "x%3D1%26y%2Fz%3F"},
        {"a b", "a b"},
        {"\xC3\xA9", "%C3%A9"},
        {"\"#%+;<>", "%22%23%25%2B%3B%3C%3E"},
        {"line\n\t\x7F", "line%0A%09%7F"},
        {"!$'()*,-.:@[\\]^_`{|}~", "!$'()*,-.:@[\\]^_`{|}~"},
        {"", ""},
        {std::string("ab\0cd", 5), "ab"},  // the text ends at its first NUL
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(CGIEscape(text), escaped) << text;

    // Four bytes hold the percent sign, two hex digits and the closing NUL.
    char code[4];
    escapeChar(0x0A, code);
    EXPECT_STREQ(code, "%0A");
    escapeChar(0xE9, code);
    EXPECT_STREQ(code, "%E9");
}

TEST(Escaping, KeepsTheTailOfLongTexts)
{
    const std::string letters(70000, 'r');
    EXPECT_EQ(CGIEscape(letters), letters);
    const std::string rules(30000, '&');
    // Each & grows to the three characters %26, so 30000 of them need 90000.
    EXPECT_EQ(CGIEscape(rules).size(), 90000u);
}

TEST(Escaping, EscapeValueStopsBeforeTheBufferIsFull)
{
    struct Case {
        const char* source;
        int size;
        std::string expected;
    };
    // The size includes the closing NUL, so a buffer of 3 holds two characters. An escape goes in
    // whole or not at all: a&b needs 1 + 3 + 1 = 5 bytes to get as far as %26, and the b is then
    // dropped.
    const Case cases[] = {
        {"abc", 4, "abc"},  {"abc", 3, "ab"},
        {"a&b", 4, "a"},  // "%26" would leave no room for the NUL
        {"a&b", 5, "a%26"}, {"&", 1, ""},
        {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        char out[16];
        // The buffer is larger than any size in the table, so the byte at index size still belongs
        // to it and must keep its filler.
        std::memset(out, '*', sizeof out);
        escapeValue(c.source, out, c.size);
        EXPECT_EQ(std::string(out), c.expected) << c.source << " in " << c.size;
        EXPECT_EQ(out[c.size], '*') << "wrote past the buffer";
    }
    // A null source, a null buffer or a size of 0 or less must write nothing, not even a NUL.
    char untouched[4] = {'*', '*', '*', '\0'};
    escapeValue(nullptr, untouched, 4);
    escapeValue("x", untouched, 0);
    escapeValue("x", untouched, -1);
    escapeValue("x", nullptr, 4);
    EXPECT_STREQ(untouched, "***");
}

TEST(Unescaping, DecodesPercentEscapes)
{
    // A plus sign is not turned into a blank, and hex digits may be lowercase. A decoded NUL ends
    // the result. Digits are not checked: each z counts as 35, and 35 * 16 + 35 = 595 leaves the
    // low byte 83.
    const std::pair<std::string, std::string> cases[] = {
        {"%41%62c", "Abc"},
        {"a+b", "a+b"},
        {"%4a", "J"},
        {"x%00y", "x"},
        {"100%", "100%"},  // too short: copied as it is
        {"%4", "%4"},
        {"%", "%"},
        {"%%41", "T1"},  // "%4" read unchecked: ('%' - '0') * 16 + 4 = -172, low byte 'T'
        {"%zz",
         std::string(1, static_cast<char>(((('Z' - 'A' + 10) * 16) + ('Z' - 'A' + 10)) & 0xFF))},
        {"", ""},
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(CGIUnescape(text), decoded) << text;
}

TEST(Unescaping, RoundTripsEscapedTexts)
{
    std::string all;
    // NUL is left out because escaping stops at it, so it could not survive the round trip.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    for (const std::string& text : {all, std::string("plain words"), std::string(21844, '%'),
                                    std::string(40000, 'x') + "&tail"})
        EXPECT_EQ(CGIUnescape(CGIEscape(text)), text);
}

TEST(Unescaping, UnescapeValueNeverWritesPastTheBuffer)
{
    struct Case {
        const char* source;
        int size;
        int written;
        std::string expected;
    };
    // The limit counts bytes written, not read: the nine characters of %41%42%43 fit a size of 5
    // because they decode to three. The returned count leaves out the closing NUL, and an
    // unfinished escape at the end is copied as it stands.
    const Case cases[] = {
        {"abcdef", 8, 6, "abcdef"}, {"abcdef", 5, 3, "abc"},  // at most size - 2 bytes
        {"%41%42%43", 5, 3, "ABC"}, {"abc", 2, 0, ""},       {"abc", 1, 0, ""},
        {"ab%", 8, 3, "ab%"},       {"ab%4", 8, 4, "ab%4"},
    };
    for (const Case& c : cases) {
        char out[16];
        std::memset(out, '*', sizeof out);
        EXPECT_EQ(unescapeValue(c.source, out, c.size), c.written) << c.source;
        EXPECT_EQ(std::string(out), c.expected) << c.source;
        EXPECT_EQ(out[c.size], '*') << "wrote past the buffer";
    }
    char out[4] = {'*', '*', '*', '\0'};
    EXPECT_EQ(unescapeValue(nullptr, out, 4), 0);
    EXPECT_EQ(unescapeValue("x", nullptr, 4), 0);
    EXPECT_EQ(unescapeValue("x", out, 0), 0);
    EXPECT_STREQ(out, "***");
}

TEST(QueryParameters, GetsAValueByName)
{
    struct Case {
        std::string name;
        std::string query;
        std::string value;
    };
    // The name is looked for together with its equals sign, wherever that first occurs: "id=" is
    // found inside "marketid=5". An empty name therefore matches the first equals sign. Blanks
    // around the name are ignored, but case matters.
    const Case cases[] = {
        {"b", "a=1&b=2&c=3", "2"},
        {"c", "a=1&b=2&c=3", "3"},
        {"d", "a=1&b=2&c=3", ""},
        {"id", "marketid=5&id=3", "5"},  // not anchored
        {" b ", "a=1&b=2", "2"},
        {"B", "a=1&b=2", ""},
        {"a", "a=", ""},
        {"a", "a=%41+", "%41+"},  // undecoded
        {"a", "", ""},
        {"", "x=1&=2", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getParameter(c.name, c.query), c.value) << c.name << " in " << c.query;
}

TEST(QueryParameters, GetsAParameterByIndex)
{
    struct Case {
        std::string query;
        int index;
        std::string name;
        std::string value;
    };
    // A name runs up to the next equals sign, so "a&b=2" holds one parameter called a&b, and a
    // last part without that sign is no parameter. A negative index acts as 0; one past the end
    // empties both name and value.
    const Case cases[] = {
        {"a=1&b=2", 0, "a", "1"},  {"a=1&b=2", 1, "b", "2"}, {"a=1&b=2", 2, "", ""},
        {"a=1&b=2", -1, "a", "1"}, {" a =1", 0, "a", "1"},   {"a=1&", 1, "", ""},
        {"a=1&b", 1, "", ""},      {"a=1&b=", 1, "b", ""},   {"a=x=y&b=2", 0, "a", "x=y"},
        {"a&b=2", 0, "a&b", "2"},  {"   ", 0, "", ""},       {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        std::string name = "stale";
        std::string value = "stale";
        EXPECT_EQ(getParameter(name, value, c.query, c.index), c.value)
            << c.query << " #" << c.index;
        EXPECT_EQ(name, c.name) << c.query << " #" << c.index;
        EXPECT_EQ(value, c.value) << c.query << " #" << c.index;
    }
}

TEST(QueryParameters, CountsAndSetsParameters)
{
    EXPECT_EQ(countParameters("a=1&b=2"), 2);
    EXPECT_EQ(countParameters(""), 0);
    // The count follows the equals signs, so this text counts as 2 although reading by index finds
    // a single parameter with the value x=y.
    EXPECT_EQ(countParameters("a=x=y"), 2);

    struct Case {
        std::string name;
        std::string value;
        std::string query;
        std::string expected;
    };
    // Each occurrence of the name is set, and the value goes in without being escaped. A name
    // missing from a query that has parameters leaves it unchanged, but a query without any is
    // replaced by the new pair.
    const Case cases[] = {
        {"b", "9", "a=1&b=2", "a=1&b=9"}, {"b", "9", "", "b=9"},
        {"c", "9", "a=1", "a=1"},         {"a", "0", "a=1&b=2&a=3", "a=0&b=2&a=0"},
        {"a", "%26", "a=1", "a=%26"},     {"x", "1", "no parameters", "x=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setParameter(c.name, c.value, c.query), c.expected) << c.query;
}

TEST(FieldPairs, ReadsQuotedValues)
{
    struct Case {
        std::string text;
        size_t start;
        size_t result;
        std::string name;
        std::string value;
    };
    // The result is the position from which to read the next pair, or npos when the text is used
    // up. In the second and third rows from the same text, the first call returns 7, just after
    // the closing quote, and a call starting at 7 then finds x and returns 13. An unquoted value
    // is not read: the result points at it and the value stays empty.
    const Case cases[] = {
        {"name=", 0, npos, "name", ""},
        {"k = v", 0, 4, "k", ""},
        {"k=\"v 1\" x='2' ", 0, 7, "k", "v 1"},
        {"k=\"v 1\" x='2' ", 7, 13, "x", "2"},
        {"k=\"v\"", 0, npos, "k", "v"},  // the closing quote ends the text
        {"k=\"v", 0, npos, "k", ""},
        {"k=,", 0, npos, "k", ""},
        {"k=  >", 0, npos, "k", ""},
        {"k=   ", 0, 5, "k", ""},
        {"no pair", 0, npos, "", ""},
        {"k='a\"b' ", 0, 7, "k", "a\"b"},
        {"a=\"x\" ", 50, npos, "", ""},
    };
    for (const Case& c : cases) {
        std::string name = "stale";
        std::string value = "stale";
        EXPECT_EQ(GetFieldPair(name, value, c.text, c.start), c.result) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(FieldPairs, ReadsOneField)
{
    struct Case {
        std::string text;
        size_t start;
        size_t result;
        std::string value;
    };
    // Only quoted text counts as a field. For " 'q' rest" the result 4 is the position after the
    // closing quote; for an unquoted x it is the position of the x itself, with an empty value.
    const Case cases[] = {
        {"  ,x", 0, npos, ""}, {"x", 5, npos, ""}, {"", 0, npos, ""},        {"  \n", 0, npos, ""},
        {"  x", 0, 2, ""},     {"   ", 1, 3, ""},  {" 'q' rest", 0, 4, "q"}, {"''x", 0, 2, ""},
    };
    for (const Case& c : cases) {
        std::string value = "stale";
        EXPECT_EQ(GetField(value, c.text, c.start), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(Replacing, ReplaceStringRescansCreatedOccurrences)
{
    struct Case {
        std::string searched;
        std::string replacement;
        std::string text;
        std::string expected;
    };
    // After a replacement the search starts over, so occurrences formed by it are replaced too:
    // --PP becomes -P-P, P--P, P-P- and then PP--. In the same way, removing ab from aabb leaves
    // ab, which is removed in turn.
    const Case cases[] = {
        {".", "_", "1.2345", "1_2345"},
        {".", "_", "1.2.3.", "1_2_3_"},
        {"-P", "P-", "--PP", "PP--"},
        {"-!", "!-", "a-!-!", "a!!--"},
        {"", "x", "text", "text"},
        {"ab", "", "aabb", ""},
        {"abc", "x", "", ""},
        {"abcd", "", "abc", "abc"},
        {"bc", "", "abcbc", "a"},
        // Any byte, a NUL too, is part of the searched text.
        {std::string("a\0b", 3), "-", std::string("xa\0bya\0b", 8), "x-y-"},
        {std::string("a\0b", 3), "-", "ab", "ab"},
        // A replacement holding the searched text: one pass, no endless loop.
        {"a", "aa", "aa", "aaaa"},
        {"%V%", "<%V%>", "x=%V%;", "x=<%V%>;"},
        // Longer replacements whose ends meet the searched text: the restart
        // would recreate an occurrence for ever, or double the text per step.
        {"ab", "bbaa", "aab", "abbaa"},
        {"ab", "bba", std::string(40, 'a') + "b", std::string(39, 'a') + "bba"},
        // Longer ones that cannot meet it, and same-length ones, keep the restart.
        {".", "__", "a.b.", "a__b__"},
        {"aab", "bba", "aaab", "abba"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // The function changes its argument and returns a reference to that same string, not to a
        // copy.
        EXPECT_EQ(&replaceString(c.searched, c.replacement, text), &text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(Replacing, ReplaceInPlaceMakesOnePass)
{
    struct Case {
        std::string text;
        std::string searched;
        std::string replacement;
        std::string expected;
    };
    // The search goes on after the inserted text, so --PP stops at -P-P where the restarting
    // version reaches PP--. An empty searched text changes nothing.
    const Case cases[] = {
        {"aa", "a", "aa", "aaaa"},  {"--PP", "-P", "P-", "-P-P"}, {"abc", "", "x", "abc"},
        {"abcabc", "bc", "", "aa"}, {"xyz", "q", "r", "xyz"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ReplaceStringInPlace(text, c.searched, c.replacement);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

}  // namespace
