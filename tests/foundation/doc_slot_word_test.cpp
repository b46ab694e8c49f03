// The node's one word: a leaf's slot (extra record, element text span or
// cached number), or the child array that carries the slot in its prefix.
// Every way an array comes, grows, empties, goes or changes hands keeps the
// slot.
#include <gtest/gtest.h>

#include <string>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"

namespace {

std::string textOf(pelkXMLNode* node) { return node->getXMLText()->AsString(); }

double numberOf(pelkXMLNode* node)
{
    double value = -1;
    EXPECT_TRUE(node->getValue(value));
    return value;
}

// Appends `count` fresh children named c0, c1...: past a first array and
// two of its doublings, prefixed or not.
void addChildren(pelkXMLNode* node, int count)
{
    for (int i = 0; i < count; ++i)
        ASSERT_NE(node->createChildNode(("c" + std::to_string(i)).c_str(), "v"), nullptr);
}

// Takes every child out, from the front (the array stays, empty).
void removeChildren(pelkXMLNode* node)
{
    while (node->childCount() > 0)
        node->childAt(0)->erase();
}

}  // namespace

// A slot of each kind on a leaf, then an array grown past its first block
// and emptied, then freed by a clear: what the slot held reads the same at
// every stage, in both directions.
TEST(SlotWord, SlotSurvivesArraysGrownEmptiedAndFreed)
{
    static int user;
    struct Case {
        const char* name;
        const char* xml;
        void (*make)(pelkXMLNode*);
        void (*check)(pelkXMLNode*, bool cleared);
    };
    const Case cases[] = {
        {"extra record", "<r><a>7</a></r>",
         [](pelkXMLNode* a) {
             a->setAttribute("id", "x1");
             a->setValueType(pelkQuickString("int", false));
             a->setUserPtr(&user, nullptr);
         },
         [](pelkXMLNode* a, bool cleared) {
             EXPECT_EQ(a->getValueType()->AsString(), "int");
             if (cleared)
                 return;  // a clear drops the attributes and the user pointer
             EXPECT_EQ(a->getAttribute("id", ""), "x1");
             EXPECT_EQ(a->getUserPtr(), &user);
         }},
        {"text span", "<r><a k='1'>7</a><b>8</b></r>", [](pelkXMLNode*) {},
         [](pelkXMLNode* b, bool cleared) {
             if (!cleared) {
                 EXPECT_EQ(textOf(b), "<b>8</b>");
             }
         }},
        {"cached number", "<r><a>7</a><b>2.5</b></r>",
         [](pelkXMLNode* b) { EXPECT_EQ(numberOf(b), 2.5); },
         [](pelkXMLNode* b, bool cleared) {
             if (!cleared) {
                 EXPECT_EQ(numberOf(b), 2.5);  // forgotten, read again
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString(c.xml, 0));
        pelkXMLNode* node = doc.getRootNode()->childAt(doc.getRootNode()->childCount() - 1);
        c.make(node);
        c.check(node, false);
        for (int count : {1, 2, 3, 7, 20}) {  // first array, doublings, past them
            addChildren(node, count);
            EXPECT_EQ(node->childCount(), count);
            c.check(node, false);
            EXPECT_EQ(node->childAt(count - 1)->getValue(), "v");
            removeChildren(node);
            c.check(node, false);
        }
        addChildren(node, 5);
        node->clear();
        EXPECT_EQ(node->childCount(), 0);
        c.check(node, true);
        addChildren(node, 3);  // a new array after the clear
        c.check(node, true);
        EXPECT_EQ(doc.find("r/" + std::string(node->getNodeName()->AsString()) + "/c2")->getValue(),
                  "v");
    }
}

// A branch whose array has no prefix (a JSON parse's, or one a caller
// made) gets a record, then a span-free text: the array is re-made with a
// prefix and keeps its children; a parsed XML branch holds its span in the
// prefix until a record takes the slot.
TEST(SlotWord, RecordOnABranchKeepsChildrenAndText)
{
    pelkXMLDoc json;
    ASSERT_TRUE(json.parseJSONFromCString("{\"o\":{\"a\":1,\"b\":2,\"c\":3},\"n\":4}", 0));
    pelkXMLNode* o = json.find("o");
    ASSERT_EQ(o->childCount(), 3);
    o->setAttribute("k", "v");
    EXPECT_EQ(o->getAttribute("k", ""), "v");
    EXPECT_EQ(numberOf(o->find("c")), 3);
    addChildren(o, 10);
    EXPECT_EQ(o->childCount(), 13);
    EXPECT_EQ(o->getAttribute("k", ""), "v");
    // A cached number gives way to a first child.
    pelkXMLNode* n = json.find("n");
    EXPECT_EQ(numberOf(n), 4);
    addChildren(n, 1);
    EXPECT_EQ(numberOf(n), 4);
    EXPECT_EQ(n->find("c0")->getValue(), "v");

    pelkXMLDoc xml;
    const char* text = "<r><s><a>1</a><b>2</b><c>3</c></s></r>";
    ASSERT_TRUE(xml.parseXMLFromCString(text, 0));
    pelkXMLNode* s = xml.find("s");
    const std::string sText = "<s><a>1</a><b>2</b><c>3</c></s>";
    addChildren(s, 9);  // grows the prefixed array
    EXPECT_EQ(textOf(xml.find("s/b")), "<b>2</b>");
    s->setAttribute("name", "k");  // the record takes the span
    EXPECT_EQ(s->getNameAttribute()->AsString(), "k");
    EXPECT_EQ(s->childCount(), 12);
    xml.find("s/a")->erase();
    EXPECT_EQ(s->childCount(), 11);
    EXPECT_EQ(s->getAttribute("name", ""), "k");
    EXPECT_EQ(xml.getRootNode()->childAt(0), s);
    EXPECT_EQ(textOf(xml.getRootNode()), text);
    // The element text is the source's, read after the edits too.
    pelkXMLDoc again;
    ASSERT_TRUE(again.parseXMLFromCString(text, 0));
    pelkXMLNode* s2 = again.find("s");
    s2->childAt(1)->remove();
    EXPECT_EQ(textOf(s2), sText);
    addChildren(s2, 4);
    EXPECT_EQ(textOf(s2), sText);
    s2->detachFromXMLDocSource();
    EXPECT_EQ(textOf(s2), sText);
}

// operator= hands the parsed root's array to the node: the node's slot (a
// record, a span or none) and the root's (a record, a span) each stay with
// their own node, whichever of the two had an array.
TEST(SlotWord, ReplacedContentCarriesEachSlot)
{
    struct Case {
        const char* name;
        const char* xml;  // the node replaced is r/t
        bool record;      // the node has a record before
        const char* replacement;
    };
    const Case cases[] = {
        {"leaf with span, root with children", "<r><t>1</t></r>", false,
         "<u a=\"1\"><x>2</x><y/><z/></u>"},
        {"branch with span, root without", "<r><t><q/></t></r>", false, "<u>3</u>"},
        {"branch with record, root with children", "<r><t><q/></t></r>", true, "<u><x>2</x></u>"},
        {"leaf with record, root with record and children", "<r><t>1</t></r>", true,
         "<u a=\"9\"><x>2</x><y>3</y><z>4</z><w>5</w></u>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString(c.xml, 0));
        pelkXMLNode* t = doc.find("t");
        if (c.record)
            t->setValueType(pelkQuickString("old", false));
        ASSERT_TRUE(*t = c.replacement);
        EXPECT_EQ(t->AsXML(), c.replacement);
        EXPECT_EQ(textOf(t), c.replacement);           // the parsed root's element text
        EXPECT_EQ(t->getValueType()->AsString(), "");  // the root's, as all it held
        EXPECT_EQ(t->getXMLDoc(), &doc);
        for (int i = 0; i < t->childCount(); ++i)
            EXPECT_EQ(t->childAt(i)->getParentNode(), t);
        t->setValueType(pelkQuickString("kept", false));
        addChildren(t, 3);
        EXPECT_EQ(textOf(t), c.replacement);
        t->clear();
        EXPECT_EQ(t->childCount(), 0);
        EXPECT_EQ(t->getValueType()->AsString(), "kept");
    }
}

// A subtree of branches with records moves to another document (whose
// name the records hold when the blocks name the old one), is copied, and
// is mounted: each node keeps its document, attributes and children.
TEST(SlotWord, MovesCopiesAndMountsOfBranchesWithSlots)
{
    const char* text = "<r><s a='1'><t b='2'><u>5</u></t><v/></s></r>";
    pelkXMLDoc from;
    ASSERT_TRUE(from.parseXMLFromCString(text, 0));
    pelkXMLDoc to;
    ASSERT_TRUE(to.parseXMLFromCString("<top/>", 0));
    pelkXMLNode* s = from.find("s");
    ASSERT_TRUE(to.moveNodes(s));
    ASSERT_NE(to.getRootNode()->childAdd(s), nullptr);
    from.clear();
    EXPECT_EQ(s->getXMLDoc(), &to);
    EXPECT_EQ(s->find("t")->getXMLDoc(), &to);
    EXPECT_EQ(s->getAttribute("a", ""), "1");
    EXPECT_EQ(s->find("t")->getAttribute("b", ""), "2");
    EXPECT_EQ(to.getRootNode()->AsXML(), "<top><s a=\"1\"><t b=\"2\"><u>5</u></t><v/></s></top>");

    pelkXMLNode* copy = pelkXMLNode::copyNodes(to.getRootNode(), s, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->AsXML(), s->AsXML());
    copy->find("t")->setAttribute("b", "3");
    EXPECT_EQ(s->find("t")->getAttribute("b", ""), "2");

    pelkXMLDoc guest;
    ASSERT_TRUE(guest.parseXMLFromCString("<g k='1'><h/></g>", 0));
    *s->find("v") + guest;
    EXPECT_EQ(s->find("v/g")->getAttribute("k", ""), "1");
    *s->find("v") - guest;
    EXPECT_EQ(s->find("v")->childCount(), 0);
    to.clear();
    EXPECT_EQ(guest.getRootNode()->AsXML(), "<g k=\"1\"><h/></g>");
}

// A walk over a node's children sees appends made meanwhile (the array may
// move), and ends at once when the node is cleared meanwhile, whether its
// word then holds nothing or its record, and whatever is read of it next.
TEST(SlotWord, WalksSeeAppendsAndEndAtAClear)
{
    for (bool record : {false, true}) {
        SCOPED_TRACE(record ? "record" : "no record");
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseJSONFromCString("{\"o\":{\"a\":1,\"b\":2},\"n\":5}", 0));
        pelkXMLNode* o = doc.find("o");
        if (record)
            o->setAttribute("k", "v");
        pelkXMLNodeIterator walk(o);
        ASSERT_FALSE(walk.end());
        addChildren(o, 20);
        int seen = 0;
        for (; !walk.end(); walk++)
            ++seen;
        EXPECT_EQ(seen, 22);

        pelkXMLNodeIterator cleared(o);
        cleared++;
        o->clear();
        ASSERT_TRUE(o->setValue(2.5));
        EXPECT_EQ(numberOf(o), 2.5);
        EXPECT_EQ(numberOf(o), 2.5);  // not cached: the walk still reads the word
        EXPECT_TRUE(cleared.end());
        EXPECT_EQ(cleared.second(), nullptr);
        EXPECT_FALSE(cleared++);
        addChildren(o, 2);  // a new array: the walk is not over it
        EXPECT_EQ(o->childCount(), 2);
        EXPECT_EQ(pelkXMLNodeIterator(o).second(), o->childAt(0));
    }
}

// A node made outside operator new (its cold part named by its record)
// gets children past its first array, a value type and a clear: its name
// and parent links, read through the record in the array's prefix, hold.
TEST(SlotWord, NodeWithItsColdPartApartKeepsItThroughItsArrays)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r/>", 0));
    pelkXMLNode apart("apart");
    ASSERT_EQ(doc.getRootNode()->childAdd(&apart), &apart);
    for (int count : {1, 9}) {
        for (int i = 0; i < count; ++i)
            ASSERT_NE(apart.childAdd(doc.createNode("k", true)), nullptr);
        EXPECT_EQ(apart.getNodeName()->AsString(), "apart");
        EXPECT_EQ(apart.getParentNode(), doc.getRootNode());
        apart.setValueType(pelkQuickString("t", false));
        EXPECT_EQ(apart.childAt(count - 1)->getParentNode(), &apart);
        EXPECT_EQ(apart.getValueType()->AsString(), "t");
        apart.clear();
        EXPECT_EQ(apart.getNodeName()->AsString(), "apart");
        EXPECT_EQ(apart.childCount(), 0);
    }
    apart.remove();
}
