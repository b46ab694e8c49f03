/*
 * Checks four iterators over parsed documents and key/value lists. The first three start on their
 * first entry and are read through first() and second(), with end() telling when to stop. The sort
 * iterator instead starts before its first node, so sortBy must succeed and a ++ must return true
 * before getNode is usable. Stepping returns whether an entry was reached, which lets the tests
 * drive loops and check the ends with the same call.
 */
#include "foundation/doc/doc_iterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NodeIterator, WalksChildrenAndEnds)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(R"({"a":1,"b":[2,3],"c":{"d":4}})", 0));
    std::vector<std::string> names;
    for (pelkXMLNodeIterator it(doc); !it.end(); it++)
        names.push_back(it.first()->AsString());
    // An array contributes one child per element under the array's own name, so "b":[2,3] gives
    // "b" twice.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "b", "c"}));

    pelkXMLNodeIterator it = doc.getRootNode()->begin();
    EXPECT_EQ(it.second()->getValue(), "1");
    EXPECT_TRUE(it++);
    EXPECT_TRUE(it++);
    EXPECT_EQ(it.second()->getValue(), "3");
    EXPECT_TRUE(it--);
    EXPECT_EQ(it.second()->getValue(), "2");
    // From 2 these steps reach 3, then c; the third has no sibling left and returns false.
    EXPECT_TRUE(it++);
    EXPECT_TRUE(it++);
    EXPECT_FALSE(it++);
    EXPECT_TRUE(it.end());
    EXPECT_EQ(it.second(), nullptr);
    EXPECT_TRUE(it.first()->empty());

    pelkXMLNodeIterator back(doc);
    // Stepping back from the first child doesn't stay there: it leaves the iterator at its end.
    EXPECT_FALSE(back--);
    EXPECT_TRUE(back.end());

    // Null, the not-found node and a childless value node must all give an iterator that is
    // already at its end.
    for (pelkXMLNode* none :
         {static_cast<pelkXMLNode*>(nullptr), pelkXMLNode::returnNotFound(), doc["a"]}) {
        pelkXMLNodeIterator empty(none);
        EXPECT_TRUE(empty.end());
        EXPECT_TRUE(empty.first()->empty());
        EXPECT_EQ(empty.second(), nullptr);
    }
    pelkXMLDoc nothing;
    EXPECT_TRUE(pelkXMLNodeIterator(&nothing).end());
}

TEST(KeyValueIterator, Walks)
{
    pelkKeyValueArray list;
    list.updateOrAddKeyValuePair("a", "1");
    list.updateOrAddKeyValuePair("b", "2");
    pelkKeyValuePairIterator it(&list);
    EXPECT_EQ(it.first()->key.AsString(), "a");
    EXPECT_TRUE(it++);
    EXPECT_EQ(it.second()->AsString(), "2");
    EXPECT_FALSE(it++);
    EXPECT_TRUE(it.end());
    EXPECT_EQ(it.second(), nullptr);
    EXPECT_FALSE(it._init(nullptr));
    EXPECT_TRUE(pelkKeyValuePairIterator().end());
}

// Renders each entry as name=second()|value, so a case shows both ways of reading it. Reading past
// the end must fail and also empty the target string, hence the "x" placed in it beforehand.
std::vector<std::string> entries(pelkXMLDoc& doc)
{
    std::vector<std::string> out;
    pelkXMLNodeAndAttributesIterator it(&doc);
    for (; !it.end(); it++) {
        std::string value;
        EXPECT_TRUE(it >> value);
        out.push_back(it.first()->AsString() + "=" + it.second() + "|" + value);
    }
    std::string after = "x";
    EXPECT_FALSE(it >> after);
    EXPECT_EQ(after, "");
    EXPECT_EQ(it.second(), "");
    return out;
}

TEST(NodeAndAttributesIterator, Entries)
{
    struct Case {
        const char* xml;
        std::vector<std::string> entries;
    };
    // Attributes come first and keep their entities (&amp;1), while node text is decoded (v&w).
    // Child nodes follow, or a "value" entry if the node has only text; an empty node yields
    // nothing.
    const Case cases[] = {
        {"<n a=\"&amp;1\" b=\"2\">v&amp;w</n>", {"a=&amp;1|&amp;1", "b=2|2", "value=v&w|v&w"}},
        {"<n a=\"1\" b=\"2\"><c>x&lt;</c></n>", {"a=1|1", "b=2|2", "c=x<|x<"}},
        {"<n>v</n>", {"value=v|v"}},
        {"<n/>", {}},
    };
    for (const Case& c : cases) {
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString(c.xml, 0));
        EXPECT_EQ(entries(doc), c.entries) << c.xml;
    }
}

TEST(NodeSortIterator, SortsStablyByKeys)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><i name=\"b\" n=\"1\"/><i name=\"a\" n=\"2\"/><i "
                                        "name=\"b\" n=\"3\"/><i name=\"B\" n=\"4\"/></r>",
                                        0));
    pelkXMLNodeSortIterator sorter(doc);
    EXPECT_EQ(sorter.getNode(), nullptr);
    EXPECT_TRUE(sorter.first()->empty());
    // Runs the sorter to exhaustion; the next sortBy starts it over.
    auto order = [&] {
        std::string out;
        while (sorter++)
            out += sorter.getNode()->getAttribute("n", "?");
        return out;
    };
    ASSERT_TRUE(sorter.sortBy("name", false));
    // Case-sensitive order puts B (4) before a (2); the equal b nodes keep document order, 1 then
    // 3.
    EXPECT_EQ(order(), "4213");
    ASSERT_TRUE(sorter.sortBy("name", true));
    // With case ignored, b, b and B tie after a, so they stay as 1, 3, 4.
    EXPECT_EQ(order(), "2134");

    pelkXMLDoc pairs;
    ASSERT_TRUE(pairs.parseXMLFromCString(
        "<r><i><x>2</x><y>1</y></i><i><x>1</x><y>2</y></i><i><x>1</x><y>1</y></i></r>", 0));
    pelkXMLNodeSortIterator byBoth(pairs);
    ASSERT_TRUE(byBoth.sortBy(std::vector<std::string>{"x", "y"}, false));
    std::string keys;
    while (byBoth++)
        keys +=
            byBoth.getNode()->find("x")->getValue() + byBoth.getNode()->find("y")->getValue() + " ";
    // y decides only where x ties: 11 before 12, then 21.
    EXPECT_EQ(keys, "11 12 21 ");

    pelkXMLDoc gaps;
    ASSERT_TRUE(gaps.parseXMLFromCString("<r><i name=\"a\"/><i/></r>", 0));
    pelkXMLNodeSortIterator failing(gaps);
    // The second node lacks the key, so the sort fails and leaves nothing to step through.
    EXPECT_FALSE(failing.sortBy("name", false));
    EXPECT_FALSE(failing++);
}

}  // namespace
