#include "foundation/doc/quickstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(QuickString, BorrowsUntilACopyIsAsked)
{
    char text[] = "hello";
    pelkQuickString borrowed(text, false);
    EXPECT_EQ(borrowed.data, text);
    EXPECT_TRUE(borrowed.nulTerminated);
    EXPECT_FALSE(borrowed.ownsMemory);
    EXPECT_EQ(borrowed.length, 5);

    pelkQuickString copied(text, true);
    EXPECT_NE(copied.data, text);
    EXPECT_TRUE(copied.ownsMemory);
    text[0] = 'j';
    EXPECT_EQ(copied.AsString(), "hello");
    EXPECT_EQ(borrowed.AsString(), "jello");
}

TEST(QuickString, CopiesOutliveTheirSourceText)
{
    // Every copying operation must leave a slice that survives the source.
    struct Case {
        const char* what;
        void (*make)(pelkQuickString& out, char* source);
        const char* expected;
    };
    const Case cases[] = {
        {"c_str of an unterminated slice",
         [](pelkQuickString& out, char* s) { out.assignCString(s, 3), out.c_str(); }, "abc"},
        {"mallocMem of a terminated borrowed text",
         [](pelkQuickString& out, char* s) { out = s, out.mallocMem(); }, "abcdef"},
        {"strdup with a length", [](pelkQuickString& out, char* s) { out.strdup(s, 2); }, "ab"},
        {"strdup to the NUL", [](pelkQuickString& out, char* s) { out.strdup(s, 0); }, "abcdef"},
        {"copy constructor",
         [](pelkQuickString& out, char* s) {
             pelkQuickString slice;
             slice.assignCString(s + 1, 2);
             pelkQuickString copy(slice);
             out.swap(copy);
         },
         "bc"},
        {"append", [](pelkQuickString& out, char* s) { out.assignCString(s, 1), out += s + 4; },
         "aef"},
        {"concatenation",
         [](pelkQuickString& out, char* s) {
             pelkQuickString left;
             left.assignCString(s, 2);
             out = left + "!";
         },
         "ab!"},
        {"assignment from an owning slice",
         [](pelkQuickString& out, char* s) {
             pelkQuickString owner(s, true);
             out = owner;
         },
         "abcdef"},
    };
    for (const Case& c : cases) {
        char* source = static_cast<char*>(std::malloc(7));
        std::memcpy(source, "abcdef", 7);
        pelkQuickString out;
        c.make(out, source);
        std::memset(source, 'x', 6);
        std::free(source);
        EXPECT_EQ(out.AsString(), c.expected) << c.what;
        EXPECT_TRUE(out.ownsMemory) << c.what;
        EXPECT_EQ(out.c_str()[out.length], 0) << c.what;
    }
}

TEST(QuickString, CopyOfAnEmptySliceIsEmptyNotTheRestOfTheText)
{
    pelkQuickString slice;
    slice.assignCString("abc", 0);
    slice.truncateAt(slice.data);
    pelkQuickString copy(slice);
    EXPECT_EQ(copy.length, 0);
    EXPECT_STREQ(copy.c_str(), "");
    EXPECT_TRUE(copy.ownsMemory);
}

TEST(QuickString, AssignmentBorrowsOrCopiesLikeItsSource)
{
    pelkQuickString second;
    {
        pelkQuickString owner("owned", true);
        second = owner;
    }
    EXPECT_EQ(second.AsString(), "owned");

    const char* text = "shared";
    pelkQuickString borrowed(text, false);
    pelkQuickString third;
    third = borrowed;
    EXPECT_EQ(third.data, borrowed.data);
    const pelkQuickString& itself = third;
    third = itself;
    EXPECT_EQ(third.AsString(), "shared");
}

TEST(QuickString, StrdupFromItsOwnBlock)
{
    pelkQuickString s("abcdef", true);
    s.strdup(s.data + 2, 3);
    EXPECT_EQ(s.AsString(), "cde");
    s.strdup(nullptr, 5);
    EXPECT_TRUE(s.ownsMemory);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(QuickString, Comparisons)
{
    struct Case {
        const char* slice;
        int sliceLength;
        const char* text;
        int n;
        bool prefix;
        int sign;
    };
    const Case cases[] = {
        {"xsi:typeX", 9, "xsi:type", 8, true, 0}, {"xsi:typ", 7, "xsi:type", 8, true, -1},
        {"abc", 3, "abc", 3, false, 0},           {"abcd", 4, "abc", 3, false, 1},
        {"ab", 2, "abc", 3, false, -1},           {"abd", 3, "abc", 3, false, 1},
        {"\xe9", 1, "a", 1, false, -1},  // bytes compare as signed
    };
    for (const Case& c : cases) {
        pelkQuickString s;
        s.assignCString(c.slice, c.sliceLength);
        const int result = s.compare(c.text, c.n, c.prefix);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.slice << " vs " << c.text;
    }

    pelkQuickString a("same", true), b("same", true), e1, e2;
    e2.assignCString("xyz", 0);
    e2.truncateAt(e2.data);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(e1 == e2);
    EXPECT_TRUE(a != "Same");
    EXPECT_TRUE(a.isEqual("same"));
}

TEST(QuickString, IndexingAndNarrowing)
{
    pelkQuickString s("abc", false);
    EXPECT_EQ(*s[1], 'b');
    EXPECT_EQ(*s[3], 0);
    EXPECT_EQ(*s[-1], 0);
    EXPECT_EQ(*s, 'a');
    EXPECT_TRUE(s++);
    EXPECT_EQ(s.AsString(), "bc");

    pelkQuickString t("hello world", false);
    char* space = const_cast<char*>(t.strchr(' '));
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(t.truncateAt(space), t.data);
    EXPECT_FALSE(t.nulTerminated);
    EXPECT_EQ(t.AsString(), "hello");
    EXPECT_EQ(t.skipTo(t.data + 2), t.data);
    EXPECT_EQ(t.AsString(), "llo");
    EXPECT_EQ(t.skipTo(space + 2), nullptr);
    EXPECT_EQ(t.AsString(), "llo");
    EXPECT_EQ(t.strchr('z'), nullptr);

    pelkQuickString empty;
    EXPECT_FALSE(empty++);
    EXPECT_EQ(*empty, 0);
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(pelkQuickStringIsNull.isNull());
}

TEST(QuickString, ReplaceAll)
{
    std::string text = "a-b-c";
    EXPECT_EQ(replaceAll(text, "-", "--"), "a--b--c");
    std::string quotes = "\"x\"";
    EXPECT_EQ(replaceAll(quotes, "\"", "&quot;"), "&quot;x&quot;");
}

}  // namespace
