/*
 * Checks pelkDelString in its two uses: cutting a text into a list of fields at one delimiter, and
 * pulling fields one at a time from a compressed text whose separators also switch groups. The
 * first tests go through assign or setSource and inspect the stored pointers and flags. The later
 * ones load a text with setSource and call BFGetField until it returns null, comparing level and
 * index after each call. The cursor, level and index carry over between calls, so a field's
 * expected values depend on the fields read before it.
 */
#include "foundation/delimited.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

// Turns the stored pointers into strings, so that comparisons go by content and not by address.
Fields fieldsOf(const pelkDelString& cut) { return Fields(cut.fields.begin(), cut.fields.end()); }

TEST(DelimitedString, StartsEmpty)
{
    pelkDelString cut;
    EXPECT_TRUE(cut.isEmpty());
    EXPECT_FALSE(cut.ownsSource);
    EXPECT_EQ(cut.escapeCharacter, '\\');
    EXPECT_EQ(cut.length, 0u);
    EXPECT_EQ(cut.cursor, nullptr);
    EXPECT_EQ(cut.level, 0);
    EXPECT_EQ(cut.index, -1);
    EXPECT_EQ(cut.parse(',', '\\'), 0);
    EXPECT_EQ(cut.BFGetField(true), nullptr);
    // The read that returned null moved the level from 0 to 4, the value that marks the end, even
    // though no text was set.
    EXPECT_EQ(cut.level, 4);
    EXPECT_EQ(cut.BFUnEscape('\\'), nullptr);
}

TEST(DelimitedString, IsEmptyOnlyWithoutAText)
{
    pelkDelString cut;
    EXPECT_EQ(cut.setSource(nullptr, false), 0);
    EXPECT_TRUE(cut.isEmpty());
    // The length counts the terminator: 1 for a null text here, 4 for "abc" below.
    EXPECT_EQ(cut.length, 1u);
    // Asked to copy, setSource turns null into an empty string of its own, so the source is no
    // longer null and isEmpty turns false.
    EXPECT_EQ(cut.setSource(nullptr, true), 0);
    EXPECT_FALSE(cut.isEmpty());
    EXPECT_STREQ(cut.source, "");
    char empty[] = "";
    EXPECT_EQ(cut.setSource(empty, true), 0);
    EXPECT_FALSE(cut.isEmpty());
    char text[] = "abc";
    EXPECT_EQ(cut.setSource(text, true), 0);
    EXPECT_EQ(cut.length, 4u);
    EXPECT_NE(cut.source, text);
}

TEST(DelimitedString, AssignCutsAtTheDelimiter)
{
    struct Case {
        std::string text;
        std::string delimiter;
        Fields expected;
    };
    // A field's first character is not tested as a delimiter. "a,,b" is cut at index 1, and the
    // second comma then starts the next field as plain text, giving "a" and ",b". A delimiter at
    // the very end adds no empty field.
    const Case cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"a,,b", ",", {"a", ",b"}},
        {",a", ",", {",a"}},
        {"a,", ",", {"a"}},
        {"", ",", {}},
        {"a\\,b,c", ",", {"a,b", "c"}},
        {"a\\,,b", ",", {"a,,b"}},  // the character after an escaped one is not tested
        {"a\\\\,b", ",", {"a\\,b"}},
        {"ab\\", ",", {"ab"}},  // an escape at the end is removed and ends the field
        {"a,b\\", ",", {"a", "b"}},
        {"\\", ",", {""}},
        {"a\\b", ",", {"ab"}},
        {"a|b", "|||", {"a", "b"}},  // the first character is the delimiter
        {"a,b", "", {"a,b"}},
    };
    for (const Case& c : cases) {
        pelkDelString cut;
        EXPECT_EQ(cut.assign(c.text, c.delimiter), static_cast<int>(c.expected.size())) << c.text;
        EXPECT_EQ(fieldsOf(cut), c.expected) << c.text;
        EXPECT_TRUE(cut.ownsSource);
    }
}

TEST(DelimitedString, BorrowedTextsAreCutInPlace)
{
    char text[] = "x;y\\;z";
    pelkDelString cut;
    EXPECT_EQ(cut.assign(text, ';', false), 2);
    EXPECT_EQ(cut.source, text);
    EXPECT_EQ(cut.fields[0], text);
    EXPECT_EQ(cut.fields[1], text + 2);
    // Removing the escape closes the gap inside the caller's buffer, so the field still starts at
    // text + 2 but is one character shorter.
    EXPECT_STREQ(cut.fields[1], "y;z");
    // The delimiter itself becomes the terminator, so a borrowed text must be writable and must
    // outlive the fields.
    EXPECT_EQ(text[1], '\0');
    EXPECT_FALSE(cut.ownsSource);

    char other[] = "1-2";
    EXPECT_EQ(cut.assign(other, '-', false), 2);  // a new text starts over
    EXPECT_EQ(fieldsOf(cut), (Fields{"1", "2"}));
    EXPECT_EQ(cut.parse('-', '\\'), 1);  // already cut: the first field ends the text
}

// State after one BFGetField call. The field is copied because the pointer would dangle once
// readAll's locals are gone.
struct Read {
    std::string field;
    int level;
    int index;
};

std::vector<Read> readAll(const std::string& text, bool shortHeader)
{
    std::string copy = text;
    pelkDelString cut;
    cut.setSource(copy.data(), true);
    std::vector<Read> reads;
    // Null ends the loop, while an empty field does not: "~~" yields two empty fields first. The
    // entry added after the loop records the level and index left at the end.
    for (char* f; (f = cut.BFGetField(shortHeader)) != nullptr;)
        reads.push_back({f, cut.level, cut.index});
    reads.push_back({"<end>", cut.level, cut.index});
    return reads;
}

void expectReads(const std::string& text, bool shortHeader, const std::vector<Read>& expected)
{
    const std::vector<Read> reads = readAll(text, shortHeader);
    std::string seen;
    for (const Read& r : reads)
        seen +=
            " [" + r.field + " " + std::to_string(r.level) + " " + std::to_string(r.index) + "]";
    // Stops before the loop could index past the shorter list, and prints the whole sequence read.
    ASSERT_EQ(reads.size(), expected.size()) << text << " read" << seen;
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].field, expected[i].field) << text << " #" << i;
        EXPECT_EQ(reads[i].level, expected[i].level) << text << " #" << i;
        EXPECT_EQ(reads[i].index, expected[i].index) << text << " #" << i;
    }
}

TEST(CompressedFields, ReadGroupsAndIndexes)
{
    // The index starts at -1 and goes up as a field ends at a separator. The colon opens level 2
    // and resets it, so C is 0 again, and D, the last field, leaves it there.
    expectReads("A~B:C~D", false,
                {{"A", 0, 0}, {"B", 0, 1}, {"C", 2, 0}, {"D", 2, 0}, {"<end>", 4, 0}});
    expectReads("x~y~z,w~v", true,
                {{"x", 0, 0}, {"y", 0, 1}, {"z", 1, 0}, {"w", 1, 1}, {"v", 1, 1}, {"<end>", 4, 1}});
    // The last field of the text does not advance the index.
    expectReads("x~y,z", true, {{"x", 0, 0}, {"y,z", 0, 0}, {"<end>", 4, 0}});
    // The openers ';', ':' and '|' select levels 1, 2 and 3. Each resets the index to -1, which is
    // what d shows, being last and so not counted.
    expectReads(
        "h;a,b|c:d", true,
        {{"h", 0, 0}, {"a", 1, 0}, {"b", 1, 1}, {"c", 3, 0}, {"d", 2, -1}, {"<end>", 4, -1}});
    expectReads("", true, {{"<end>", 4, -1}});
    expectReads("~~", true, {{"", 0, 0}, {"", 0, 1}, {"<end>", 4, 1}});
    // Openers with no text before them are skipped without producing empty fields.
    expectReads(":::x", true, {{"x", 2, -1}, {"<end>", 4, -1}});
    expectReads("a:", true, {{"a", 0, 0}, {"<end>", 4, -1}});
    expectReads("a\\~b~c\\:d:e", true,
                {{"a~b", 0, 0}, {"c:d", 0, 1}, {"e", 2, -1}, {"<end>", 4, -1}});
    expectReads("ab\\", true, {{"ab", 0, -1}, {"<end>", 4, -1}});
    expectReads("a~\\", true, {{"a", 0, 0}, {"", 0, 0}, {"<end>", 4, 0}});
}

TEST(CompressedFields, TheLongHeaderTurnsIntoGroupOneAfterTenFields)
{
    // Nine fields fill the long header, indexes 0 to 8, and a comma inside them is text, as in
    // "7,8". The tenth field starts level 1 at index 0, where the comma separates a from b.
    expectReads("0~1~2~3~4~5~6~7,8~9~a,b", false,
                {{"0", 0, 0},
                 {"1", 0, 1},
                 {"2", 0, 2},
                 {"3", 0, 3},
                 {"4", 0, 4},
                 {"5", 0, 5},
                 {"6", 0, 6},
                 {"7,8", 0, 7},
                 {"9", 0, 8},
                 {"a", 1, 0},
                 {"b", 1, 0},
                 {"<end>", 4, 0}});
    // With the short header, the comma separates from the third field on.
    expectReads(
        "0,1~2,3~4,5~6", true,
        {{"0,1", 0, 0}, {"2,3", 0, 1}, {"4", 1, 0}, {"5", 1, 1}, {"6", 1, 1}, {"<end>", 4, 1}});
}

TEST(CompressedFields, GroupFieldsEndingAtAnOpenerAreCopies)
{
    char text[] = "a~b|c";
    pelkDelString cut;
    cut.setSource(text, false);
    EXPECT_EQ(cut.BFGetField(true), text);
    char* b = cut.BFGetField(true);
    // A field that ends at an opener comes from the object's own buffer, because a terminator
    // written in the text would erase the '|'. The cursor stays on it, and the next call reads it
    // to switch to level 3.
    EXPECT_EQ(b, cut.field.data());
    EXPECT_STREQ(b, "b");
    EXPECT_EQ(*cut.cursor, '|');
    EXPECT_STREQ(cut.BFGetField(true), "c");
    EXPECT_EQ(cut.level, 3);
}

TEST(CompressedFields, UnEscapeEndsTheFieldInPlace)
{
    struct Case {
        std::string text;
        std::string field;
        std::string rest;  // what follows the cut
    };
    // Here the first character is tested too, so "~a" gives an empty field, and a comma cuts as
    // well as '~'.
    const Case cases[] = {
        {"a\\~b~c", "a~b", "c"}, {"a\\:b,c", "a:b", "c"}, {"plain", "plain", ""},
        {"x\\", "x", ""},        {"x\\\\", "x\\", ""},    {"~a", "", "a"},
    };
    for (const Case& c : cases) {
        pelkDelString cut;
        std::string copy = c.text;
        cut.setSource(copy.data(), false);
        char* f = cut.BFUnEscape('\\');
        EXPECT_EQ(f, copy.data());
        EXPECT_EQ(std::string(f), c.field) << c.text;
        // Removing an escape moves the whole remaining text left, not just the field. In "a\\~b~c"
        // the c goes from index 5 to 4, right behind the terminator at 3.
        const char* after = f + c.field.size();
        // With nothing left, after + 1 would point beyond the text's own terminator, so it is not
        // read.
        if (!c.rest.empty()) {
            EXPECT_STREQ(after + 1, c.rest.c_str()) << c.text;
        }
    }
}

}  // namespace
