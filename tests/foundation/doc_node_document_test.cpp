// A node's document set by hand (setXMLDoc) while a document lists it: the
// list that holds a node must stay the one of the document it names, or an
// edit under one document looks for it in a list that never held it (the
// node is then deleted while the other list still holds it, or left there
// marked, or two lists share it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "tests/foundation/doc_test_support.h"

namespace {

using Names = std::vector<std::string>;

Names sortedNames(pelkXMLDoc& doc)
{
    Names names = listedNames(doc);
    std::sort(names.begin(), names.end());
    return names;
}

// `a` parses a copy of its text, so its clear frees the bytes its nodes'
// names borrow; `n` (with its child c) is then named for `b`.
struct TwoDocs {
    pelkXMLDoc a, b;
    pelkXMLNode* n = nullptr;
    TwoDocs()
    {
        const char* text = "<r><s><n><c/></n></s><t/></r>";
        EXPECT_TRUE(a.parseXMLFromCString(text, static_cast<long>(std::strlen(text))));
        EXPECT_TRUE(b.parseXMLFromCString("<b/>", 0));
        n = a.find("s/n");
        EXPECT_TRUE(n->found());
        EXPECT_EQ(n->setXMLDoc(&b), n);
    }
    void clearBoth(bool aFirst)
    {
        (aFirst ? a : b).clear();
        (aFirst ? b : a).clear();
        EXPECT_EQ(a.getNodes().length(), 0);
        EXPECT_EQ(b.getNodes().length(), 0);
    }
};

TEST(DocNodeDocument, ListedNodeJoinsTheListOfTheDocumentItNames)
{
    TwoDocs docs;
    EXPECT_EQ(docs.n->getXMLDoc(), &docs.b);
    EXPECT_EQ(sortedNames(docs.a), (Names{"c", "r", "s", "t"}));
    EXPECT_EQ(sortedNames(docs.b), (Names{"b", "n"}));
    // Still in a's tree, and its name outlives a's source.
    EXPECT_EQ(docs.a.find("s/n"), docs.n);
    docs.a.clear();
    EXPECT_EQ(docs.n->getNodeName()->AsString(), "n");
    EXPECT_EQ(docs.n->getParentNode(), nullptr);
    EXPECT_EQ(docs.n->childCount(), 0);
    EXPECT_EQ(docs.n->AsXML(), "<n/>");
    EXPECT_EQ(sortedNames(docs.b), (Names{"b", "n"}));
    // Named again for the same document: nothing changes.
    docs.n->setXMLDoc(&docs.b);
    EXPECT_EQ(sortedNames(docs.b), (Names{"b", "n"}));
}

// Each edit, then both documents cleared in both orders: every node is
// deleted once, by the list that holds it (the leak checker and
// AddressSanitizer watch the rest).
TEST(DocNodeDocument, EditsAndClearsInEitherOrderKeepBothListsExact)
{
    struct Case {
        const char* name;
        std::function<void(TwoDocs&)> edit;
        Names a, b;
    };
    const Case cases[] = {
        {"erase n", [](TwoDocs& d) { d.n->erase(); }, {"r", "s", "t"}, {"b"}},
        {"clear n", [](TwoDocs& d) { d.n->clear(); }, {"r", "s", "t"}, {"b", "n"}},
        {"erase c", [](TwoDocs& d) { d.a.find("s/n/c")->erase(); }, {"r", "s", "t"}, {"b", "n"}},
        {"clear s", [](TwoDocs& d) { d.a.find("s")->clear(); }, {"r", "s", "t"}, {"b"}},
        {"erase s", [](TwoDocs& d) { d.a.find("s")->erase(); }, {"r", "t"}, {"b"}},
        {"erase r", [](TwoDocs& d) { d.a.getRootNode()->erase(); }, {}, {"b"}},
        {"n under b's root, b's root cleared",
         [](TwoDocs& d) { d.b.getRootNode()->childAdd(d.n)->getParentNode()->clear(); },
         {"r", "s", "t"},
         {"b"}},
        {"content of n replaced",
         [](TwoDocs& d) { *d.n = "<p><q/></p>"; },
         {"r", "s", "t"},
         {"b", "p", "q"}},
        {"a cleared", [](TwoDocs& d) { d.a.clear(); }, {}, {"b", "n"}},
        {"b cleared", [](TwoDocs& d) { d.b.clear(); }, {"c", "r", "s", "t"}, {}},
        {"named back for a",
         [](TwoDocs& d) { d.n->setXMLDoc(&d.a); },
         {"c", "n", "r", "s", "t"},
         {"b"}},
    };
    for (const Case& c : cases)
        for (const bool aFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (aFirst ? ", a cleared first" : ", b first"));
            TwoDocs docs;
            c.edit(docs);
            EXPECT_EQ(sortedNames(docs.a), c.a);
            EXPECT_EQ(sortedNames(docs.b), c.b);
            // Later edits of each document walk its list for their marks.
            if (docs.a.getRootNode())
                docs.a.getRootNode()->createChildNode("later")->erase();
            docs.b.createNode("spare", true)->erase();
            EXPECT_EQ(sortedNames(docs.a), c.a);
            EXPECT_EQ(sortedNames(docs.b), c.b);
            docs.clearBoth(aFirst);
        }
}

// Another document's moveNodes takes the subtree from the lists that hold
// it: n from b's, its child c at once from a's. Joining the new list
// while still in another would cut that list short.
TEST(DocNodeDocument, MovedAwayAfterwardsLeavesBothLists)
{
    for (const bool aFirst : {true, false}) {
        TwoDocs docs;
        pelkXMLDoc third;
        ASSERT_TRUE(third.moveNodes(docs.n));
        EXPECT_EQ(listedNames(third), (Names{"c", "n"}));
        EXPECT_EQ(sortedNames(docs.a), (Names{"r", "s", "t"}));
        EXPECT_EQ(sortedNames(docs.b), (Names{"b"}));
        EXPECT_TRUE(docs.a.getRootNode()->createChildNode("later"));
        EXPECT_EQ(sortedNames(docs.a), (Names{"later", "r", "s", "t"}));
        third.clear();
        docs.clearBoth(aFirst);
    }
}

// The root of a: a no longer holds it, so no longer has it as its root.
TEST(DocNodeDocument, RootNamedForAnotherDocumentLeavesItsDocument)
{
    for (const bool aFirst : {true, false}) {
        TwoDocs docs;
        pelkXMLNode* r = docs.a.getRootNode();
        r->setXMLDoc(&docs.b);
        EXPECT_EQ(docs.a.getRootNode(), nullptr);
        EXPECT_EQ(docs.a.AsXML(nullptr, false), "");
        EXPECT_EQ(sortedNames(docs.b), (Names{"b", "n", "r"}));
        EXPECT_EQ(sortedNames(docs.a), (Names{"c", "s", "t"}));
        docs.clearBoth(aFirst);
    }
}

// A child remove() took out of n keeps its parent link, recorded by n's
// document: the record goes with n, so n's deletion by b cuts the link.
TEST(DocNodeDocument, KeptParentLinkToTheNodeGoesWithIt)
{
    for (const bool aFirst : {true, false}) {
        TwoDocs docs;
        pelkXMLNode* c = docs.a.find("s/n/c");
        docs.n->setXMLDoc(&docs.a);  // back with a, to remove c under a
        c->remove();
        EXPECT_EQ(c->getParentNode(), docs.n);
        docs.n->setXMLDoc(&docs.b);
        docs.b.clear();  // n dies
        EXPECT_EQ(c->getParentNode(), nullptr);
        docs.clearBoth(aFirst);
    }
}

// Named for no document: no list holds it any more and, as any node of no
// document, its caller deletes it, before or after a's clear.
TEST(DocNodeDocument, NodeNamedForNoDocumentIsTheCallers)
{
    for (const bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "deleted first" : "a cleared first");
        TwoDocs docs;
        docs.n->setXMLDoc(nullptr);
        EXPECT_EQ(docs.n->getXMLDoc(), nullptr);
        EXPECT_EQ(sortedNames(docs.a), (Names{"c", "r", "s", "t"}));
        EXPECT_EQ(sortedNames(docs.b), (Names{"b"}));
        pelkXMLNode* c = docs.a.find("s/n/c");
        if (deleteFirst) {
            delete docs.n;
            EXPECT_EQ(docs.a.find("s")->childCount(), 0);
            EXPECT_EQ(c->getParentNode(), nullptr);
            docs.clearBoth(true);
        } else {
            docs.a.find("s")->clear();  // only unlinked from s
            EXPECT_EQ(docs.n->getParentNode(), nullptr);
            docs.clearBoth(true);
            EXPECT_EQ(docs.n->childCount(), 0);
            EXPECT_EQ(docs.n->getNodeName()->AsString(), "n");
            delete docs.n;
        }
    }
}

pelkXMLNode* renamed = nullptr;
pelkXMLDoc* renamedFor = nullptr;

void renameOnDelete(void*) { renamed->setXMLDoc(renamedFor); }

// A deleter run by a subtree's clear names a node the clear has already
// marked to leave its list: the clear's walk does not find it, and the mark
// does not go with it, where another document's walk would take it for one
// of its own (deleting it, and leaving its own node listed and marked).
TEST(DocNodeDocument, NodeRenamedByADeleterDuringAClearKeepsNoMark)
{
    pelkXMLDoc doc, other;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><s><c1/><c2/></s></r>", 0));
    static int token;
    renamed = doc.find("s/c1");
    renamedFor = &other;
    doc.find("s/c2")->setUserPtr(&token, renameOnDelete);
    doc.find("s")->clear();
    EXPECT_EQ(sortedNames(doc), (Names{"r", "s"}));
    EXPECT_EQ(listedNames(other), (Names{"c1"}));
    other.createNode("x", true)->erase();
    EXPECT_EQ(listedNames(other), (Names{"c1"}));
    EXPECT_EQ(renamed->getNodeName()->AsString(), "c1");
}

}  // namespace
