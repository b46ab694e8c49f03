/*
 * Checks a string slice that either borrows its text or owns a copy on the heap. The tests follow
 * that ownership through copying, assignment, moving, swapping and appending, and through the
 * narrowing calls skipTo, truncateAt and ++, which move the slice's bounds within the same text.
 * An owned slice must still reach the start of its block after its data pointer has moved on, so
 * several tests skip first and then run the other operations. Comparison, indexing and replaceAll
 * are covered as well.
 */
#include "foundation/doc/quickstring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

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
    // Changing the source after both slices exist tells them apart: the borrowed one reads
    // "jello", the copy still "hello".
    text[0] = 'j';
    EXPECT_EQ(copied.AsString(), "hello");
    EXPECT_EQ(borrowed.AsString(), "jello");
}

TEST(QuickString, CopiesOutliveTheirSourceText)
{
    // Every copying operation must leave a slice that survives the source.
    struct Case {
        const char* what;
        // Fills out from source, which is overwritten and freed right after the call, so out must
        // not point into it any more.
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
             // The slice covers "bc" in the middle of the text and is not terminated there, so the
             // copy has to go by length. The swap then hands the copy's block to out, and the
             // local destructor gets out's former content.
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
             // The owner dies when this function returns. Sharing its pointer would leave out with
             // a freed block, so assigning from an owning slice has to copy.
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
        // The source is overwritten before it is freed, so a slice still pointing there would not
        // read the expected letters.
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
    // Truncating at the start gives length 0 while data still points at "abc". In strdup a length
    // of 0 means up to the NUL, so a copy that simply passed the 0 on would bring back the whole
    // text.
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
    // A borrowed source is assigned by pointer, without a copy, so the text must outlive both
    // slices.
    EXPECT_EQ(third.data, borrowed.data);
    const pelkQuickString& itself = third;
    third = itself;
    EXPECT_EQ(third.AsString(), "shared");
}

TEST(QuickString, StrdupFromItsOwnBlock)
{
    pelkQuickString s("abcdef", true);
    // The source lies inside the block that strdup replaces, so the bytes must be copied before
    // the old block goes. Offset 2 and length 3 pick "cde" out of "abcdef".
    s.strdup(s.data + 2, 3);
    EXPECT_EQ(s.AsString(), "cde");
    // A null source gives an owned empty string whatever length is passed.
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
        // With prefix set, only the first n bytes count, so "xsi:typeX" equals "xsi:type" at n =
        // 8. A slice shorter than n still compares as less.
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
        // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 before the
        // comparison.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.slice << " vs " << c.text;
    }

    pelkQuickString a("same", true), b("same", true), e1, e2;
    e2.assignCString("xyz", 0);
    e2.truncateAt(e2.data);
    EXPECT_TRUE(a == b);
    // One slice was never assigned and the other was cut to nothing, so their data pointers
    // differ. Equality goes by content.
    EXPECT_TRUE(e1 == e2);
    EXPECT_TRUE(a != "Same");
    EXPECT_TRUE(a.isEqual("same"));
}

TEST(QuickString, IndexingAndNarrowing)
{
    pelkQuickString s("abc", false);
    EXPECT_EQ(*s[1], 'b');
    // An index at the length or below zero yields a pointer to a zero byte, so dereferencing it
    // gives 0 instead of a neighbouring byte.
    EXPECT_EQ(*s[3], 0);
    EXPECT_EQ(*s[-1], 0);
    EXPECT_EQ(*s, 'a');
    EXPECT_TRUE(s++);
    EXPECT_EQ(s.AsString(), "bc");

    pelkQuickString t("hello world", false);
    char* space = const_cast<char*>(t.strchr(' '));
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(t.truncateAt(space), t.data);
    // Truncating only shortens the slice and writes nothing into the text. The blank still follows
    // "hello", hence the flag is cleared.
    EXPECT_FALSE(t.nulTerminated);
    EXPECT_EQ(t.AsString(), "hello");
    EXPECT_EQ(t.skipTo(t.data + 2), t.data);
    EXPECT_EQ(t.AsString(), "llo");
    // The slice now ends at the blank, so this target lies past its end. skipTo answers null and
    // leaves the slice as it was.
    EXPECT_EQ(t.skipTo(space + 2), nullptr);
    EXPECT_EQ(t.AsString(), "llo");
    EXPECT_EQ(t.strchr('z'), nullptr);

    pelkQuickString empty;
    EXPECT_FALSE(empty++);
    EXPECT_EQ(*empty, 0);
    EXPECT_TRUE(empty.empty());
    // Empty and null are different states: a default slice is empty but not null.
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(pelkQuickStringIsNull.isNull());
}

// An owned slice finds its block from `data`, so every skip must keep the
// way back to the block's start: the frees below fail under ASan otherwise.
TEST(QuickString, SkipsKeepTheOwnedBlockFreeable)
{
    struct Case {
        const char* what;
        int skip;    // bytes to skip from the start; past the end when 7
        bool moves;  // skipTo answers p and the slice starts there
        const char* rest;
    };
    const Case cases[] = {
        {"nothing", 0, true, "abcdef"},
        {"one byte", 1, true, "bcdef"},
        {"to the end", 6, true, ""},
        {"past the end", 7, false, "abcdef"},
    };
    for (const bool owned : {true, false}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (owned ? ", owned" : ", borrowed");
            pelkQuickString s("abcdef", owned);
            // The text takes 7 bytes with its NUL, so data + 7 is one past the array, the furthest
            // pointer that may be formed.
            char* p = s.data + c.skip;
            EXPECT_EQ(s.skipTo(p), c.moves ? p : nullptr) << what;
            EXPECT_EQ(s.AsString(), c.rest) << what;
            EXPECT_EQ(s.ownsMemory, owned) << what;
            EXPECT_STREQ(s.c_str(), c.rest) << what;
            // For an owned slice allocated() gives the start of the block, so adding the bytes
            // skipped leads back to data. A refused skip adds 0. A borrowed slice has no block and
            // answers null.
            if (owned)
                EXPECT_EQ(s.allocated() + (c.moves ? c.skip : 0), s.data) << what;
            else
                EXPECT_EQ(s.allocated(), nullptr) << what;
        }
    }
}

TEST(QuickString, SkippedOwnedSliceSurvivesEveryOperation)
{
    pelkQuickString s("<name>value</name>", true);
    // The three steps narrow the text in turn: ++ drops "<", skipping 5 drops "name>", and
    // truncating at the next "<" leaves "value".
    EXPECT_TRUE(s++);
    ASSERT_NE(s.skipTo(s.data + 5), nullptr);
    EXPECT_EQ(s.truncateAt(s.strchr('<')), s.data);
    EXPECT_EQ(s.AsString(), "value");

    pelkQuickString copy(s);
    EXPECT_EQ(copy.AsString(), "value");
    pelkQuickString moved(std::move(s));
    EXPECT_EQ(moved.AsString(), "value");
    EXPECT_TRUE(moved.ownsMemory);

    pelkQuickString other("other", true);
    other++;
    // Both slices start inside their blocks here, so the swap has to exchange the way back to each
    // block along with the pointers.
    moved.swap(other);
    EXPECT_EQ(moved.AsString(), "ther");
    EXPECT_EQ(other.AsString(), "value");

    pelkQuickString assigned("x", true);
    assigned = other;  // an owned source: a fresh copy
    EXPECT_EQ(assigned.AsString(), "value");
    pelkQuickString target;
    target = std::move(other);
    EXPECT_EQ(target.AsString(), "value");
    moved += "!";
    EXPECT_EQ(moved.AsString(), "ther!");
    moved++;
    moved.mallocMem();  // already owned: stays in its block
    EXPECT_EQ(moved.AsString(), "her!");
}

// Over 1 GB skipped, the offset no longer fits beside the length: the rest
// moves back to the block's start. The block is never written but for its
// last bytes, so the test costs no real memory.
TEST(QuickString, SkipPastTheOffsetLimitMovesTheRestBack)
{
    const size_t size = (size_t{1} << 30) + 64;
    auto* block = static_cast<char*>(std::malloc(size));
    ASSERT_NE(block, nullptr);
    std::memcpy(block + size - 8, "tail\0\0\0", 8);
    pelkQuickString s;
    s.adopt(block);
    // The length runs from the block's start to the end of "tail": size - 8 bytes before it plus
    // its 4 letters. The byte at that index is a NUL, so the flag set next is true.
    s.length = static_cast<int32_t>(size - 4);
    s.nulTerminated = true;

    char* limit = block + (size_t{1} << 30) - 1;
    EXPECT_EQ(s.skipTo(limit), limit);             // up to the limit: as asked
    // The answer is not the pointer asked for, so a caller must go on with the returned one.
    EXPECT_EQ(s.skipTo(block + size - 8), block);  // past it: the rest moved back
    EXPECT_EQ(s.data, block);
    EXPECT_EQ(s.length, 4);
    EXPECT_STREQ(s.c_str(), "tail");
    EXPECT_EQ(s.allocated(), block);
    EXPECT_TRUE(s++);
    EXPECT_EQ(s.AsString(), "ail");
}

TEST(QuickString, ReplaceAll)
{
    std::string text = "a-b-c";
    // The replacement contains the searched text. The search has to go on behind what was
    // inserted, or "--" would be replaced again without end.
    EXPECT_EQ(replaceAll(text, "-", "--"), "a--b--c");
    std::string quotes = "\"x\"";
    EXPECT_EQ(replaceAll(quotes, "\"", "&quot;"), "&quot;x&quot;");
}

}  // namespace
