// The slot a node keeps in its child array's prefix, at the places a
// review found thin: nodes made outside operator new (whose cold part is in
// the record the prefix holds), arrays at the pool's size boundaries given
// a prefix after the fact, a cached number across a first and last child,
// and an element text span across moves between documents.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "tests/support/temp_home.h"

namespace {

// Child counts at and around each array size a node may hold, prefixed or
// not: the first block, every pooled doubling and past the pooled kinds.
const int boundaryCounts[] = {1, 2, 3, 4, 6, 7, 14, 15, 30, 31, 62, 63, 64, 130};

int deleted = 0;
void countDelete(void* p)
{
    ++deleted;
    delete static_cast<int*>(p);
}

std::string names(pelkXMLNode* node)
{
    std::string out;
    for (int i = 0; i < node->childCount(); ++i)
        out += node->childAt(i)->getNodeName()->AsString() + ",";
    return out;
}

// A node of no document's blocks (`node`): its record, which holds its cold
// part, moves into the prefix at its first child and stays readable while
// the array grows past the pooled kinds and empties again; its user
// pointer's deleter runs once, at its clear.
void exerciseApart(pelkXMLNode& node)
{
    node.setAttribute("id", "n1");
    node.setUserPtr(new int(3), countDelete);
    std::vector<pelkXMLNode*> kids;
    for (int i = 0; i < 130; ++i) {
        kids.push_back(new pelkXMLNode(("k" + std::to_string(i)).c_str()));
        ASSERT_EQ(node.childAdd(kids.back()), kids.back());
        ASSERT_EQ(node.getAttribute("id", ""), "n1") << i;
        ASSERT_EQ(node.getNodeName()->AsString(), "apart") << i;
        ASSERT_EQ(*static_cast<int*>(node.getUserPtr()), 3) << i;
        ASSERT_EQ(kids.back()->getParentNode(), &node);
    }
    for (pelkXMLNode* kid : kids)
        kid->remove();
    EXPECT_EQ(node.childCount(), 0);
    EXPECT_EQ(node.getAttribute("id", ""), "n1");
    ASSERT_NE(node.childAdd(kids[5]), nullptr);
    EXPECT_EQ(node.getAttribute("id", ""), "n1");
    for (pelkXMLNode* kid : kids)
        delete kid;
    EXPECT_EQ(node.childCount(), 0);
    EXPECT_EQ(node.AsXML(), "<apart id=\"n1\"/>");
    const int before = deleted;
    node.clear();
    EXPECT_EQ(deleted, before + 1);
}

struct Holder {
    int before = 1;
    pelkXMLNode member{"apart"};
    int after = 2;
};

}  // namespace

// Stack, member and placement-new nodes: the cold part lives in the extra
// record, which a node with children keeps in its array's prefix.
TEST(SlotPrefixEdges, NodesMadeOutsideOperatorNewKeepTheirRecord)
{
    deleted = 0;
    {
        pelkXMLNode stackNode("apart");
        exerciseApart(stackNode);
    }
    EXPECT_EQ(deleted, 1);
    {
        auto holder = std::make_unique<Holder>();
        exerciseApart(holder->member);
        EXPECT_EQ(holder->before + holder->after, 3);
    }
    EXPECT_EQ(deleted, 2);
    {
        alignas(pelkXMLNode) unsigned char buffer[sizeof(pelkXMLNode)];
        auto* placed = ::new (buffer) pelkXMLNode("apart");
        exerciseApart(*placed);
        placed->~pelkXMLNode();
    }
    EXPECT_EQ(deleted, 3);

    // One with a document and children of that document, destroyed with its
    // array and record: the children are let go, the deleter runs.
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r/>", 0));
    {
        pelkXMLNode apart("apart");
        apart.setXMLDoc(&doc);
        apart.setUserPtr(new int(4), countDelete);
        for (int i = 0; i < 70; ++i)
            ASSERT_NE(apart.createChildNode("c", "1"), nullptr);
        EXPECT_EQ(apart.getXMLDoc(), &doc);
        EXPECT_EQ(apart.childAt(69)->getXMLDoc(), &doc);
        apart.clear();
        EXPECT_EQ(apart.childCount(), 0);
        EXPECT_EQ(apart.getXMLDoc(), &doc);
        ASSERT_NE(apart.createChildNode("c", "1"), nullptr);
    }
    EXPECT_EQ(deleted, 4);
}

// A JSON parse's arrays have no prefix: a record (attributes, value type,
// user pointer) on a branch re-makes its array with one, at every size,
// while an iterator walks it; the children, their order and the branch's
// parse-time values all stay, through a clear of the document.
TEST(SlotPrefixEdges, RecordOnUnprefixedArraysOfEverySize)
{
    for (const int count : boundaryCounts) {
        std::string json = "{\"r\":{\"b\":{";
        for (int i = 0; i < count; ++i)
            json += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
        json += "}}}";
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseJSONFromCString(json.c_str(), static_cast<long>(json.size())));
        pelkXMLNode* branch = doc.find("r/b");
        ASSERT_TRUE(branch->found());
        ASSERT_EQ(branch->childCount(), count);
        const std::string before = names(branch);
        int seen = 0;
        for (pelkXMLNodeIterator it(branch); !it.end(); it++, ++seen) {
            if (seen == 0)
                branch->setAttribute("a", "1");
            if (seen == count - 1)
                branch->setValueType(pelkQuickString("t", false));
            double value = -1;
            ASSERT_TRUE(it.second()->getValue(value));
            EXPECT_EQ(value, seen) << count;
        }
        EXPECT_EQ(seen, count);
        EXPECT_EQ(names(branch), before) << count;
        EXPECT_EQ(branch->getAttribute("a", ""), "1");
        EXPECT_EQ(branch->getValueType()->AsString(), "t");
        EXPECT_EQ(const_cast<pelkArray*>(branch->getChildrenPtr())->length(), count);
        ASSERT_NE(branch->createChildNode("late", "x"), nullptr);
        EXPECT_EQ(branch->childAt(count)->getNodeName()->AsString(), "late");
        EXPECT_EQ(branch->getAttribute("a", ""), "1");
        doc.clear();
    }
}

// A cached number belongs to a leaf: a first child forgets it, a lost last
// child leaves the value read again from the text, never a stale or
// reinterpreted word.
TEST(SlotPrefixEdges, CachedNumberAcrossFirstAndLastChild)
{
    pelkXMLDoc doc;
    const char json[] = "{\"r\":{\"n\":1.5,\"m\":2.25}}";
    ASSERT_TRUE(doc.parseJSONFromCString(json, sizeof json - 1));
    pelkXMLNode* n = doc.find("r/n");
    double value = 0;
    ASSERT_TRUE(n->getValue(value));
    EXPECT_EQ(value, 1.5);
    ASSERT_TRUE(n->getValue(value));  // the cached read
    EXPECT_EQ(value, 1.5);
    for (int i = 0; i < 70; ++i) {
        ASSERT_NE(n->createChildNode("c", "9"), nullptr);
        ASSERT_TRUE(n->getValue(value));
        ASSERT_EQ(value, 1.5) << i;
    }
    while (n->childCount() > 0)
        n->childAt(n->childCount() - 1)->erase();
    ASSERT_TRUE(n->getValue(value));
    EXPECT_EQ(value, 1.5);
    ASSERT_TRUE(n->setValue(3.75));
    ASSERT_TRUE(n->getValue(value));
    EXPECT_EQ(value, 3.75);
    ASSERT_NE(n->createChildNode("c", "9"), nullptr);
    n->setAttribute("a", "b");
    ASSERT_TRUE(n->getValue(value));
    EXPECT_EQ(value, 3.75);
    // A node that moves in with a cached number keeps it right, as does
    // its new parent's (which has a record).
    pelkXMLNode* m = doc.find("r/m");
    ASSERT_TRUE(m->getValue(value));
    ASSERT_NE(n->childAdd(m), nullptr);
    ASSERT_TRUE(m->getValue(value));
    EXPECT_EQ(value, 2.25);
    EXPECT_EQ(n->getAttribute("a", ""), "b");
}

// An element's text span, kept in its array's prefix, through moves out of
// and into documents, mounts, copies and a replaced sibling: each node's
// text reads as it did after the parse.
TEST(SlotPrefixEdges, TextSpanAcrossDocuments)
{
    const char xml[] = "<r><a><b>x</b><c/></a><d><e>u</e></d></r>";
    pelkXMLDoc doc, other, guest;
    ASSERT_TRUE(doc.parseXMLFromCString(xml, 0));
    ASSERT_TRUE(other.parseXMLFromCString("<o><p><s>q</s></p></o>", 0));
    ASSERT_TRUE(guest.parseXMLFromCString("<g><i>h</i></g>", 0));
    pelkXMLNode* a = doc.getRootNode()->find("a");
    pelkXMLNode* d = doc.getRootNode()->find("d");
    pelkXMLNode* p = other.getRootNode()->find("p");
    const std::string aText = a->getXMLText()->AsString();
    const std::string dText = d->getXMLText()->AsString();
    const std::string pText = p->getXMLText()->AsString();
    ASSERT_FALSE(aText.empty());

    // Children of other documents in and out, past the first blocks.
    ASSERT_NE(a->childAdd(p), nullptr);
    for (int i = 0; i < 70; ++i)
        ASSERT_NE(a->createChildNode("n", "1"), nullptr);
    ASSERT_TRUE(a->childInsertAt(0, other.getRootNode()->createChildNode("f")));
    *a + guest;
    EXPECT_EQ(a->getXMLText()->AsString(), aText);
    EXPECT_EQ(p->getXMLText()->AsString(), pText);
    *a - guest;
    while (a->childCount() > 0)
        a->childAt(0)->remove();
    EXPECT_EQ(a->getXMLText()->AsString(), aText);

    // The branch moves to the other document, then is copied back.
    ASSERT_TRUE(other.moveNodes(d));
    EXPECT_EQ(d->getXMLDoc(), &other);
    EXPECT_EQ(d->getXMLText()->AsString(), dText);
    pelkXMLNode* copy = pelkXMLNode::copyNodes(a, d, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->childCount(), d->childCount());
    EXPECT_EQ(d->getXMLText()->AsString(), dText);

    // Content replaced around them leaves both texts alone.
    ASSERT_TRUE(*a = "<z><y>w</y></z>");
    EXPECT_EQ(a->getNodeName()->AsString(), "z");
    EXPECT_EQ(a->getXMLText()->AsString(), "<z><y>w</y></z>");
    EXPECT_EQ(d->getXMLText()->AsString(), dText);
    EXPECT_EQ(pelkXMLNode::returnNotFound()->childCount(), 0);
}

// A branch with a record loaded beside a node from a file, and branches
// with records and spans handed to another document and back: each
// keeps its attributes, text and children.
TEST(SlotPrefixEdges, LoadedAndReassignedBranchesKeepSlots)
{
    TempHome home;
    std::ofstream(home.file("n.xml")) << "<n k='2'><m>3</m><o/></n>";
    pelkXMLDoc doc, other;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><t a='1'><u>4</u></t></r>", 0));
    ASSERT_TRUE(other.parseXMLFromCString("<o/>", 0));
    pelkXMLNode* t = doc.find("t");
    pelkXMLNode* loaded = t->loadParseAndReplace(home.file("n.xml"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getParentNode(), doc.getRootNode());
    EXPECT_EQ(loaded->getAttribute("k", ""), "2");
    EXPECT_EQ(loaded->getXMLText()->AsString(), "<n k='2'><m>3</m><o/></n>");
    EXPECT_EQ(loaded->find("m")->getValue(), "3");
    EXPECT_EQ(t->getAttribute("a", ""), "1");
    EXPECT_EQ(t->getXMLText()->AsString(), "<t a='1'><u>4</u></t>");

    for (pelkXMLDoc* to : {&other, &doc}) {
        for (pelkXMLNode* node : {t, loaded}) {
            node->setXMLDoc(to);
            EXPECT_EQ(node->getXMLDoc(), to);
        }
        EXPECT_EQ(t->getAttribute("a", ""), "1");
        EXPECT_EQ(t->find("u")->getValue(), "4");
        EXPECT_EQ(loaded->getAttribute("k", ""), "2");
        EXPECT_EQ(loaded->childCount(), 2);
        EXPECT_EQ(loaded->getXMLText()->AsString(), "<n k='2'><m>3</m><o/></n>");
    }
    EXPECT_EQ(doc.getRootNode()->AsXML(),
              "<r><t a=\"1\"><u>4</u></t><n k=\"2\"><m>3</m><o/></n></r>");
}
