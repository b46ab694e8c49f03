/*
 * Checks the plain text helpers: trimming, splitting, ASCII case mapping, name matching, display
 * of raw bytes, number formatting, XML field extraction and currency symbols. Most tests walk a
 * table of inputs and expected results, with the edge cases beside the ordinary ones. The helpers
 * work on bytes, so several tables include UTF-8 or high bytes that must pass through unchanged.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

TEST(Trim, RemovesTheTrimSetFromBothEnds)
{
    struct Case {
        std::string text;
        // When false only blanks are trimmed. When true, tabs and line ends go too.
        bool whitespace;
        std::string expected;
    };
    const Case cases[] = {
        {"\t x \r\n", true, "x"},
        {"\t x \r\n", false, "\t x \r\n"},
        {"   ", true, ""},
        {"   ", false, ""},
        {"", true, ""},
        {"  a b  ", false, "a b"},
        {"\xA0x\xA0", true, "\xA0x\xA0"},  // high bytes are never blanks
    };
    for (const Case& c : cases)
        EXPECT_EQ(Trim(c.text, c.whitespace), c.expected) << '"' << c.text << '"';
}

TEST(Trim, EnclosingQuotesGoInAnyMixture)
{
    EXPECT_EQ(TrimEnclosingQuotes("  'abc\"  "), "abc");
    EXPECT_EQ(TrimEnclosingQuotes("\"it's\""), "it's");
    // Quotes and whitespace are stripped together until another character turns up, so this text
    // vanishes completely.
    EXPECT_EQ(TrimEnclosingQuotes("'\"\t'"), "");
}

TEST(Trim, XMLIsCutAfterTheLastClosingBracket)
{
    EXPECT_EQ(TrimXML("<r/>\njunk"), "<r/>");
    EXPECT_EQ(TrimXML("<a>x</a>"), "<a>x</a>");
    // Without a closing bracket there is nothing to keep, so the result is empty and not the
    // input.
    EXPECT_EQ(TrimXML("no tags"), "");
    EXPECT_EQ(TrimXML(""), "");
}

TEST(SplitString, CutsAtEveryOccurrenceKeepingEmptyPieces)
{
    struct Case {
        std::string text;
        std::string separator;
        Pieces expected;
    };
    // The search goes from left to right and continues behind each separator found: "a|||b" cut at
    // "||" gives "a" and "|b". There is one more piece than there are cuts, so even an empty text
    // yields one empty piece.
    const Case cases[] = {
        {"", ",", {""}},
        {"abc", ",", {"abc"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a,", ",", {"a", ""}},
        {",a", ",", {"", "a"}},
        {"a||b", "||", {"a", "b"}},
        {"a|||b", "||", {"a", "|b"}},
        {"k=v&x=&&y", "&", {"k=v", "x=", "", "y"}},
        {"abc", "", {"abc"}},  // an empty separator never loops
        {std::string("a\0b,c", 5), ",", {std::string("a\0b", 3), "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitString(c.text, c.separator), c.expected) << c.text << " at " << c.separator;
}

TEST(CaseMapping, TouchesOnlyAsciiLetters)
{
    EXPECT_EQ(ToUpper('a'), 'A');
    EXPECT_EQ(ToUpper('z'), 'Z');
    EXPECT_EQ(ToUpper('{'), '{');
    EXPECT_EQ(ToLower('A'), 'a');
    EXPECT_EQ(ToLower('@'), '@');
    // These bytes are negative where char is signed. They must come back unchanged, or multi-byte
    // UTF-8 characters would break.
    for (int b = 128; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(ToUpper(c), c);
        EXPECT_EQ(ToLower(c), c);
    }
    EXPECT_EQ(ToUpper("caf\xC3\xA9 \xC3\xBC-x"), "CAF\xC3\xA9 \xC3\xBC-X");
    EXPECT_EQ(ToLower("MIXED Case 42"), "mixed case 42");
}

TEST(CaseMapping, EqualIgnoringCaseNeedsEqualLengths)
{
    EXPECT_TRUE(IsEqualIgnoreCase("GBP", "gbp"));
    EXPECT_TRUE(IsEqualIgnoreCase("", ""));
    EXPECT_FALSE(IsEqualIgnoreCase("abc", "abcd"));
    // The two strings are the small and the capital form of one accented letter, which only a
    // Unicode mapping would treat as equal.
    EXPECT_FALSE(IsEqualIgnoreCase("\xC3\xA9", "\xC3\x89"));
}

TEST(PartialNameMatch, MatchesWordByWordGreedily)
{
    struct Case {
        std::string first;
        std::string second;
        bool expected;
    };
    // Each word of the first name takes the first unused word of the second that it fits. In "A
    // AB" against "AB A", the "A" takes "AB", and then "AB" finds only "A" left and fails.
    const Case cases[] = {
        {" Red Rum ", "red rum", true},
        {"Red  Rum", "red rum", true},
        {"RUM", "RED RUM", true},
        {"RED RUM", "RUM", false},
        {"", "ANY", true},
        {"SMITH", "JOHN SMITHSON", true},
        {"A AB", "AB A", false},  // greedy, not a best assignment
        {"AB A", "AB A", true},
        {"rum rum", "red rum", false},  // each word of the second is used once
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartialNameMatch(c.first, c.second), c.expected) << c.first << " / " << c.second;
}

TEST(PartialNameMatch, ConsidersOnlyTheFirstTwentyWords)
{
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "W ";
    // The 21st word of the first name is ignored, so it cannot spoil the match. In the next line
    // the only "X" is the 21st word of the second name and is not found.
    EXPECT_TRUE(PartialNameMatch(twenty + "EXTRA", twenty));
    EXPECT_FALSE(PartialNameMatch("X", twenty + "X"));
}

TEST(AsDisplayString, ShowsPrintableBytesAndDotsForTheRest)
{
    const unsigned char bytes[] = {0x61, 0x20, 0xC8};
    // The blank counts as unprintable here and shows as a dot, and so does the backquote in the
    // next text.
    EXPECT_EQ(AsDisplayString(bytes, 3), "a..");
    const char mixed[] = {'A', '\0', '`', '~', '!', 0x7F, '\n'};
    EXPECT_EQ(AsDisplayString(mixed, 7), "A..~!..");
    EXPECT_EQ(AsDisplayString(mixed, 0), "");
    EXPECT_EQ(AsDisplayString(mixed, -4), "");
    EXPECT_EQ(AsDisplayString(nullptr, 5), "");
}

TEST(AppendTrailingSlash, AddsOneOnlyWhenMissing)
{
    // A backslash counts as a slash already present. An empty path stays empty, since a slash
    // would turn it into the root directory.
    const std::pair<std::string, std::string> cases[] = {
        {"dir/", "dir/"}, {"dir\\", "dir\\"}, {"", ""}, {"dir", "dir/"}};
    for (const auto& [path, expected] : cases) {
        std::string changed = path;
        EXPECT_EQ(&AppendTrailingSlash(changed), &changed);
        EXPECT_EQ(changed, expected);
    }
}

TEST(Int2String, WritesNonNegativeValuesInBasesTwoToTwentySix)
{
    struct Case {
        int value;
        int base;
        std::string expected;
    };
    // Base 26 uses the letters A to Z as its digits 0 to 25, so 26 = 1 * 26 + 0 is written "BA". A
    // negative value or a base outside 2 to 26 gives an empty string.
    const Case cases[] = {
        {255, 16, "FF"}, {0, 26, "A"},
        {25, 26, "Z"},   {26, 26, "BA"},
        {0, 10, "0"},    {5, 2, "101"},
        {-5, 10, ""},    {7, 27, ""},
        {7, 1, ""},      {2147483647, 10, "2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int2string(c.value, c.base), c.expected) << c.value << " base " << c.base;
}

TEST(GetXMLField, WalksRepeatedElements)
{
    const size_t npos = std::string::npos;
    std::string out = "stale";
    const std::string text = "<a>x</a><a>y</a>";
    // The result is the position behind the closing tag, "<a>x</a>" being 8 characters long, and
    // serves as the start of the next call.
    EXPECT_EQ(GetXMLField("a", out, text, 0), 8u);
    EXPECT_EQ(out, "x");
    EXPECT_EQ(GetXMLField("a", out, text, 8), 16u);
    EXPECT_EQ(out, "y");
    EXPECT_EQ(GetXMLField("a", out, text, 16), npos);
    EXPECT_EQ(out, "");
}

TEST(GetXMLField, ReportsMissingAndBrokenElements)
{
    struct Case {
        std::string text;
        size_t start;
        size_t expected;
        std::string out;
    };
    const size_t npos = std::string::npos;
    // When no opening tag follows, the start comes back unchanged, so a loop must also stop when
    // the position does not move. An opening tag without a closing one after it, or a start at or
    // past the end, gives npos.
    const Case cases[] = {
        {"<a></a>", 0, 7, ""},       {"<b>x</b>", 0, 0, ""},
        {"<b>x</b>", 3, 3, ""},      {"<a>x", 0, npos, ""},
        {"</a><a>", 0, npos, ""},    {"", 0, npos, ""},
        {"<a>x</a>", 100, npos, ""}, {"<a><a>in</a></a>", 0, 12, "<a>in"},  // no nesting
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(GetXMLField("a", out, c.text, c.start), c.expected) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
}

TEST(CurrencyCode, LooksUpTheExactCode)
{
    // The codes are matched with their case, and an unknown one gets the general currency sign:
    // "YEN" is in the table, "JPY" is not.
    const std::pair<std::string, std::string> cases[] = {
        {"GBP", "&pound;"},  {"USD", "$"},        {"CAD", "$"},
        {"AUD", "$"},        {"EUR", "&euro;"},   {"YEN", "&yen;"},
        {"eur", "&curren;"}, {"JPY", "&curren;"}, {"", "&curren;"},
    };
    for (const auto& [code, symbol] : cases)
        EXPECT_EQ(getCurrencyCode(code), symbol) << code;
}

}  // namespace
