/*
 * Exercises an ordered list of key and value strings: writing a pair as an XML attribute, lookup
 * by key or index, updates, erasing, merging and a bulk appender. Strings may borrow their bytes
 * or own them, so one test destroys the source bytes to see what was copied. The appender test
 * sends the same pairs through plain list calls and through the appender, then walks both lists
 * side by side. Appended pairs may repeat keys until merged, so that comparison has to follow
 * mergeDuplicates.
 */
#include "foundation/doc/keyvalue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The result points at the caller's text, which must outlive each use that has not made its own
// copy.
pelkQuickString slice(const char* text) { return pelkQuickString(text, false); }

TEST(KeyValue, AsXMLChoosesTheQuote)
{
    struct Case {
        const char* value;
        const char* expected;
    };
    // Double quotes are the default; single ones are used when the value holds only double quotes.
    // With both kinds present, the inner double quotes become entities. An entity already in the
    // value is not escaped again.
    const Case cases[] = {
        {"plain", "k=\"plain\""},
        {"say \"hi\"", "k='say \"hi\"'"},
        {"it's \"x\"", "k=\"it's &quot;x&quot;\""},
        {"&amp;", "k=\"&amp;\""},
        {"", "k=\"\""},
    };
    for (const Case& c : cases) {
        pelkKeyValuePair pair;
        pair.key = "k";
        pair.value = c.value;
        EXPECT_EQ(pair.AsXML(), c.expected);
    }
}

TEST(KeyValue, FindAtEraseKeepOrder)
{
    pelkKeyValueArray list;
    EXPECT_EQ(list.lastElement(), nullptr);
    list.updateOrAddKeyValuePair("a", "1");
    list.updateOrAddKeyValuePair("b", "2");
    list.updateOrAddKeyValuePair("c", "3");
    list.updateOrAddKeyValuePair("b", "22");
    EXPECT_EQ(list.at(1)->value.AsString(), "22");
    EXPECT_EQ(list["c"]->value.AsString(), "3");
    EXPECT_EQ(list[slice("a")]->value.AsString(), "1");
    EXPECT_EQ(list.find("z"), nullptr);
    EXPECT_EQ(list[3], nullptr);
    list.erase("b");
    EXPECT_EQ(list[0]->key.AsString(), "a");
    EXPECT_EQ(list[1]->key.AsString(), "c");
    EXPECT_EQ(list.lastElement()->key.AsString(), "c");
    // Updating alone never adds: b was erased, so the call returns null and index 2 stays empty.
    EXPECT_EQ(list.updateKeyValuePair(slice("b"), slice("x")), nullptr);
    EXPECT_EQ(list.at(2), nullptr);
}

TEST(KeyValue, UpdatingAnExistingKeyOwnsItsBytes)
{
    pelkKeyValueArray list;
    char* source = static_cast<char*>(std::malloc(16));
    std::strcpy(source, "key=old");
    pelkQuickString key, value;
    key.assignCString(source, 3);
    value.assignCString(source + 4, 3);
    list.addKeyValuePair(key, value);  // borrowed from `source`
    EXPECT_EQ(list.head->key.data, source);

    char* update = static_cast<char*>(std::malloc(8));
    std::strcpy(update, "new");
    pelkQuickString newValue(update, false);  // terminated, still borrowed
    list.updateOrAddKeyValuePair(key, newValue);
    // Both buffers are overwritten before they are freed, so a pair still pointing into them would
    // show x or y bytes. The update must copy the key too, though only the value changed.
    std::memset(source, 'x', 7);
    std::free(source);
    std::memset(update, 'y', 3);
    std::free(update);
    EXPECT_EQ(list.head->key.AsString(), "key");
    EXPECT_EQ(list.head->value.AsString(), "new");
}

TEST(KeyValue, MergeAssignment)
{
    pelkKeyValueArray target, other, empty;
    target.updateOrAddKeyValuePair("keep", "1");
    target.updateOrAddKeyValuePair("over", "old");
    other.updateOrAddKeyValuePair("over", "new");
    other.updateOrAddKeyValuePair("add", "x");
    // Assignment merges instead of replacing: keep survives, over changes in place and add goes to
    // the end. The result is the pair for the source's last entry, or null for an empty source.
    pelkKeyValuePair* last = (target = other);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->key.AsString(), "add");
    EXPECT_EQ(target["keep"]->value.AsString(), "1");
    EXPECT_EQ(target["over"]->value.AsString(), "new");
    EXPECT_EQ(target[2]->key.AsString(), "add");
    EXPECT_EQ((target = empty), nullptr);
}

// The appender gives the list that one updateOrAddKeyValuePair per pair
// gives, across the switch from walking to hashing, on a list that already
// holds pairs (duplicates among them) and on one that starts empty: by
// updateOrAdd, by append and one merge at the end (as the parsers do), and
// by runs of appends between updates (each update merges first).
TEST(KeyValue, AppenderMatchesUpdateOrAdd)
{
    enum Mode { updating, appending, alternating };
    constexpr int starts[] = {0, 3, 8, 9, 40};
    std::mt19937 random(5);
    for (int run = 0; run < 3 * 5; ++run) {
        const Mode mode = static_cast<Mode>(run / 5);
        const int start = starts[run % 5];
        std::vector<std::string> keys, values;
        for (int i = 0; i < 3000; ++i) {
            // Keys of 2 to 22 bytes, long ones alike at both ends.
            const auto k = static_cast<unsigned>(random() % 700);
            keys.push_back("k" + std::string(k % 3 * 9, '-') + std::to_string(k) + "-");
            values.push_back("v" + std::to_string(i));
        }
        pelkKeyValueArray expected, actual;
        for (int i = 0; i < start; ++i) {
            // Every fifth key is k0 again, so 40 starting pairs hold 8 repeats of it. Generated
            // keys end in '-' and cannot equal these, so the starting duplicates must survive in
            // both lists.
            const std::string key = "k" + std::to_string(i % 5 == 4 ? 0 : i);
            // The key string dies with this iteration, so the pair needs its own bytes; the value
            // is a literal and can stay borrowed.
            expected.addKeyValuePair(slice(key.c_str()), slice("old"))->key.mallocMem();
            actual.addKeyValuePair(slice(key.c_str()), slice("old"))->key.mallocMem();
        }
        pelkKeyValueAppender appender(actual);
        for (size_t i = 0; i < keys.size(); ++i) {
            expected.updateOrAddKeyValuePair(slice(keys[i].c_str()), slice(values[i].c_str()));
            // Alternating switches every 300 pairs, starting with updates. The last block, 2700 to
            // 2999, is appends, which leaves work for the final merge.
            const bool append = mode == appending || (mode == alternating && i / 300 % 2 == 1);
            const pelkQuickString key = slice(keys[i].c_str());
            const pelkQuickString value = slice(values[i].c_str());
            ASSERT_NE(append ? appender.append(key, value) : appender.updateOrAdd(key, value),
                      nullptr);
        }
        appender.mergeDuplicates();
        const pelkKeyValuePair* a = actual.head;
        int pairs = 0;
        for (const pelkKeyValuePair* e = expected.head; e; e = e->next, a = a->next, ++pairs) {
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->key.AsString(), e->key.AsString());
            EXPECT_EQ(a->value.AsString(), e->value.AsString());
        }
        // The loop catches a list that is too short; this catches one with pairs left over.
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(appender.size(), pairs);
    }
}

}  // namespace
