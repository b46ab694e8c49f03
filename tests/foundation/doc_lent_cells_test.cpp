// Lifetimes of the list cells a node lends to its parent's child list and
// its document's node list: nodes moved between documents, inserted where
// the list must make a cell, removed and added again, mounted, detached,
// retained past their document, then freed in every order.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"

namespace {

// Apart from the one on the not-found node, the tests parse small documents, edit their trees and
// compare the markup from xml() with the exact text expected; child and reference counts check
// what markup cannot show. A node kept past the clear of the document that lists it is retained
// first, and detached from the source text where its name is read later. The fixed sequences come
// first. The last test drives Editor, whose step() applies one random operation to nodes taken
// from live() and then runs check(), and whose destructor clears the documents and deletes the
// retained nodes one by one.
std::string xml(pelkXMLDoc& doc) { return doc.AsXML(nullptr, false); }

// ASSERT_TRUE returns from this helper only: a failed parse fails the test, but the calling test
// body still runs on.
void parse(pelkXMLDoc& doc, const char* text)
{
    ASSERT_TRUE(doc.parseXMLFromCString(text, static_cast<long>(std::strlen(text))));
}

TEST(LentCells, MovedAcrossDocumentsThenBothCleared)
{
    for (int order = 0; order < 2; ++order) {
        pelkXMLDoc a, b;
        parse(a, "<a><w/><x><k/></x><y/></a>");
        parse(b, "<b><c/><d/></b>");
        pelkXMLNode* x = a["x"];
        x->retain();
        x->detachFromXMLDocSource();  // it outlives a's text
        ASSERT_EQ(b.getRootNode()->childAdd(x), x);
        EXPECT_EQ(xml(a), "<a><w/><y/></a>");
        EXPECT_EQ(xml(b), "<b><c/><d/><x><k/></x></b>");
        if (order == 0) {
            a.clear();
            // childAdd moved x alone to b's list. Its child k stayed in a's, so clearing a deletes
            // k and x prints empty.
            EXPECT_EQ(xml(b), "<b><c/><d/><x/></b>");
            b.clear();
        } else {
            b.clear();
            a.clear();
        }
        EXPECT_EQ(x->getParentNode(), nullptr);
        x->erase();
        delete x;
    }
}

TEST(LentCells, InsertAtThenRemoveThenOldParentErased)
{
    pelkXMLDoc doc;
    parse(doc, "<r><p><a/><b/><c/></p><q><m/><n/><o/></q></r>");
    pelkXMLNode* n = doc["q/n"];
    pelkXMLNode* p = doc["p"];
    // p has three children, so 0 to 2 insert before one, 3 is the end and 9 lies past it; all must
    // succeed. From the second round on, n is already a child of p when it is inserted.
    for (int at : {0, 1, 2, 3, 9}) {
        ASSERT_TRUE(p->childInsertAt(at, n));
        n->remove();
        EXPECT_EQ(xml(doc), "<r><p><a/><b/><c/></p><q><m/><o/></q></r>");
        doc["q"]->childAdd(n);
        n->remove();
        ASSERT_TRUE(p->childInsertAt(at, n));
    }
    doc["q"]->erase();
    doc["p/b"]->erase();
    doc["p/a"]->erase();
    // c and n are left: a and b were erased, and n stayed in p after the loop's last insert.
    EXPECT_EQ(p->childCount(), 2);
    // n must leave p before p is erased, or it would go with p's subtree and could not be added to
    // the root below.
    n->remove();
    p->erase();
    doc.getRootNode()->childAdd(n);
    EXPECT_EQ(xml(doc), "<r><n/></r>");
}

TEST(LentCells, RemoveAndAddAgainManyTimes)
{
    pelkXMLDoc doc;
    parse(doc, "<r><a/><b/><c/><d/></r>");
    pelkXMLNode* root = doc.getRootNode();
    for (int i = 0; i < 200; ++i) {
        pelkXMLNode* node = root->childAt(i % 4);
        node->remove();
        root->childAdd(node);
        root->childAdd(node);  // twice: still once in the list
        EXPECT_EQ(root->childCount(), 4);
    }
    // One bit for each name, a = 1, b = 2, c = 4, d = 8: 15 means that all four are still there,
    // in whatever order the moves left them.
    int seen = 0;
    for (int i = 0; i < root->childCount(); ++i)
        seen |= 1 << (root->childAt(i)->getNodeName()->AsString()[0] - 'a');
    EXPECT_EQ(seen, 15);
    doc["c"]->erase();
    doc["a"]->erase();
    EXPECT_EQ(root->childCount(), 2);
}

TEST(LentCells, MountUnmountRemount)
{
    pelkXMLDoc guest;
    parse(guest, "<g><h/><i/></g>");
    {
        pelkXMLDoc host;
        parse(host, "<r><a/><b/><c/></r>");
        pelkXMLNode* b = host["b"];
        for (int i = 0; i < 5; ++i) {
            *b + guest;
            *host.getRootNode() + guest;
            EXPECT_EQ(xml(host), "<r><a/><b><g><h/><i/></g></b><c/><g><h/><i/></g></r>");
            *b - guest;
            *host.getRootNode() - guest;
            EXPECT_EQ(xml(host), "<r><a/><b/><c/></r>");
        }
        *b + guest;
        *host.getRootNode() + guest;
        host["a"]->erase();
        host["c"]->erase();
        // One count of the guest's own and one for each of the two mounts, under b and under the
        // root. Erasing a and c touches neither mount; the host's destruction then drops both,
        // leaving 1.
        EXPECT_EQ(guest.getRootNode()->getRefCount(), 3);
    }
    EXPECT_EQ(guest.getRootNode()->getRefCount(), 1);
    EXPECT_EQ(xml(guest), "<g><h/><i/></g>");
}

TEST(LentCells, DetachAfterMove)
{
    pelkXMLDoc a, b;
    parse(a, "<a><w/><x><k/><l/></x><y/></a>");
    parse(b, "<b><c/></b>");
    pelkXMLNode* x = a["x"];
    b.getRootNode()->childAdd(x);
    // x is now listed by b, so a has nothing to detach: the call gives 0 and must leave b's tree
    // as it is.
    EXPECT_EQ(a.detachNode(x), 0);
    x->retain();
    EXPECT_EQ(xml(b), "<b><c/><x><k/><l/></x></b>");
    b.clear();
    a.clear();
    delete x;
}

TEST(LentCells, RetainedNodesOfListsThenDocumentDestroyed)
{
    pelkXMLNode* kept[3];
    {
        pelkXMLDoc doc;
        parse(doc, "<r><a/><b><z/></b><c/><d/></r>");
        kept[0] = doc["b"];
        kept[1] = doc["d"];
        kept[2] = doc["b/z"];
        // Both calls must come before the document dies: the retain keeps the node alive, and the
        // detach keeps its name readable once the source text is gone.
        for (pelkXMLNode* node : kept)
            node->retain(), node->detachFromXMLDocSource();
        doc.getRootNode()->childInsertAt(1, doc.createNode("x", true));
    }
    for (pelkXMLNode* node : kept)
        EXPECT_EQ(node->getXMLDoc(), nullptr);
    EXPECT_EQ(kept[0]->getParentNode(), nullptr);
    EXPECT_EQ(kept[1]->getParentNode(), nullptr);
    EXPECT_EQ(kept[2]->getParentNode(), kept[0]);  // both outlive the document
    EXPECT_EQ(kept[0]->childCount(), 1);
    pelkXMLDoc other;
    parse(other, "<o/>");
    for (pelkXMLNode* node : kept)
        other.getRootNode()->childAdd(node);
    // z comes last and leaves b as it is added to o, so b prints empty and z follows d.
    EXPECT_EQ(xml(other), "<o><b/><d/><z/></o>");
    for (pelkXMLNode* node : kept)
        node->remove();
    for (pelkXMLNode* node : kept)
        delete node;
    EXPECT_EQ(xml(other), "<o/>");
}

TEST(LentCells, CopyWithAttributesAndExtras)
{
    pelkXMLDoc doc;
    parse(doc, "<r><a name=\"n\" k=\"v\"><b type=\"t\">1</b></a></r>");
    pelkXMLNode* a = doc["a"];
    a->setUserPtr(a, nullptr);
    // The value type is kept apart from the type attribute: the copies below still print type="t",
    // not "int".
    a->find("b")->setValueType(pelkQuickString("int", false));
    pelkXMLDoc other;
    parse(other, "<o/>");
    for (int i = 0; i < 3; ++i)
        pelkXMLNode::copyNodes(other.getRootNode(), a, false);
    // The source goes before the copies are read, so they must not depend on its nodes or text.
    doc.clear();
    EXPECT_EQ(xml(other), "<o><a name=\"n\" k=\"v\"><b type=\"t\">1</b></a><a name=\"n\" "
                          "k=\"v\"><b type=\"t\">1</b></a>"
                          "<a name=\"n\" k=\"v\"><b type=\"t\">1</b></a></o>");
    EXPECT_EQ(other["a"]->getNameAttribute()->AsString(), "n");
}

TEST(LentCells, NotFoundRefusesExtraRecord)
{
    pelkXMLNode* nf = pelkXMLNode::returnNotFound();
    nf->setValueType(pelkQuickString("x", false));
    nf->setAttribute(pelkQuickString("name", false), pelkQuickString("v", false));
    nf->setAttribute("name", "v");
    EXPECT_FALSE(nf->setAttribute("name=\"v\""));
    nf->setUserPtr(nf, nullptr);
    nf->setValue("x", true);
    nf->setValue(1.5);
    nf->setEnumValue(1);
    // Had a setter above stored anything, one of these getters would return it instead of an empty
    // value, null or the fallback "f".
    EXPECT_TRUE(nf->getValueType()->empty());
    EXPECT_TRUE(nf->getNameAttribute()->empty());
    EXPECT_EQ(nf->getUserPtr(), nullptr);
    std::string out;
    nf->getValue(out, true);
    EXPECT_EQ(nf->getValue(), "");
    EXPECT_STREQ(nf->c_str(), "");
    EXPECT_EQ(nf->getAttribute("name", "f"), "f");
}

TEST(LentCells, OperatorAssignAndMoveNodes)
{
    pelkXMLDoc doc;
    parse(doc, "<r><a/><b/></r>");
    for (int i = 0; i < 3; ++i) {
        // Each round replaces b's content, so the x of the round before goes, while the z already
        // moved to a stays: three rounds leave three z and one x.
        ASSERT_TRUE(*doc["b"] = "<b><x/><y/><z/></b>");
        doc["b/y"]->remove();
        doc["a"]->childAdd(doc["b/z"]);
    }
    EXPECT_EQ(xml(doc), "<r><a><z/><z/><z/></a><b><x/></b></r>");
    pelkXMLDoc other;
    parse(other, "<o><p/></o>");
    pelkXMLNode* b = doc["b"];
    // moveNodes takes the whole subtree to the other document's list, so x survives doc.clear()
    // below; childAdd alone would have left it behind.
    ASSERT_TRUE(other.moveNodes(b));
    other.getRootNode()->childAdd(b);
    doc.clear();
    EXPECT_EQ(xml(other), "<o><p/><b><x/></b></o>");
    other["b"]->erase();
    EXPECT_EQ(xml(other), "<o><p/></o>");
}

// Random edits over two documents, a guest mounted in them, and nodes
// retained past their document's clear; every list is walked after each
// step, so a cell left in a freed node shows.
struct Editor {
    // The only source of randomness, so a seed replays the same run.
    std::mt19937 rng;
    pelkXMLDoc docs[2];
    pelkXMLDoc guest;
    // Retained nodes whose document was cleared. No document deletes them any more; the destructor
    // does.
    std::vector<pelkXMLNode*> survivors;

    explicit Editor(unsigned seed)
        : rng(seed)
    {
        for (auto& doc : docs)
            reparse(doc);
        parse(guest, "<g><h/></g>");
    }
    void reparse(pelkXMLDoc& doc)
    {
        const char* texts[] = {"<r><a><b/><c/></a><d/><e><f/><g/><h/></e></r>",
                               "<s><t/><u><v/></u><w/></s>",
                               R"({"j":{"k":[1,2,{"l":3}],"m":"n"},"o":null})"};
        const char* text = texts[rng() % 3];
        ASSERT_TRUE(doc.parseXMLFromCString(text, static_cast<long>(std::strlen(text))));
    }
    // Gives 0 to n - 1. n must not be 0, which is why step() returns early when there are no
    // nodes.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    // The guest's list is left out. Cells may be empty, so null items are skipped.
    std::vector<pelkXMLNode*> live()
    {
        std::vector<pelkXMLNode*> out = survivors;
        for (auto& doc : docs)
            for (pelkArray* cell = &doc.getNodes(); cell; cell = cell->getNext())
                if (cell->getItem())
                    out.push_back(static_cast<pelkXMLNode*>(cell->getItem()));
        return out;
    }
    static void walk(pelkXMLNode* node, int depth)
    {
        // A cycle of parent links would recurse without end; the limit turns it into a failure.
        ASSERT_LT(depth, 100);
        for (pelkArray* cell = const_cast<pelkArray*>(node->getChildrenPtr()); cell;
             cell = cell->getNext()) {
            auto* child = static_cast<pelkXMLNode*>(cell->getItem());
            if (!child)
                continue;
            (void)child->getNodeName()->AsString();
            // A mounted guest root sits in the list but has another parent, so it is read and not
            // descended into.
            if (child->getParentNode() == node)
                walk(child, depth + 1);
        }
    }
    int lastOp = -1;
    // Each cell that holds the guest's root must account for one reference: with two mounts the
    // count is 3. live() must give each node once, or its mounts would count double.
    void check()
    {
        int mounts = 0;
        for (pelkXMLNode* node : live()) {
            walk(node, 0);
            (void)node->childCount();
            for (pelkArray* cell = const_cast<pelkArray*>(node->getChildrenPtr()); cell;
                 cell = cell->getNext())
                mounts += cell->getItem() == guest.getRootNode();
        }
        ASSERT_EQ(guest.getRootNode()->getRefCount(), 1 + mounts) << "after op " << lastOp;
        for (auto& doc : docs)
            (void)doc.AsXML(nullptr, false);
    }
    void clear(pelkXMLDoc& doc)
    {
        // Survivors are collected before the clear, since afterwards the list no longer leads to
        // them and nothing would delete them.
        for (pelkArray* cell = &doc.getNodes(); cell; cell = cell->getNext())
            if (auto* node = static_cast<pelkXMLNode*>(cell->getItem());
                node && node->getRefCount() > 1)
                survivors.push_back(node);
        doc.clear();
    }
    void step()
    {
        std::vector<pelkXMLNode*> nodes = live();
        if (nodes.empty())
            return;
        // x and y may be the same node, or one may lie inside the other; the operations have to
        // cope with both.
        pelkXMLNode* x = nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))];
        pelkXMLNode* y = nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))];
        // Stops the operations that add whole subtrees or children from growing the trees without
        // bound.
        const bool small = nodes.size() < 200;
        // Gives 0 to 13; 13 has no case of its own and runs the default.
        lastOp = pick(14);
        switch (lastOp) {
        case 0: y->childAdd(x); break;
        // The index runs from -1 to 3, so negative positions and ones past the end are tried too.
        case 1: y->childInsertAt(pick(5) - 1, x); break;
        case 2: x->remove(); break;
        case 3: x->erase(); break;
        case 4:
            // A count of 1 means not yet retained, so a node gets one extra reference at most.
            // Roots are left out.
            if (x->getXMLDoc() && x->getRefCount() == 1 && x != x->getXMLDoc()->getRootNode()) {
                x->detachFromXMLDocSource();
                x->retain();
            }
            break;
        case 5:
            if (pick(2))
                *x + guest;
            else
                *x - guest;
            break;
        case 6: {
            pelkXMLDoc& doc = docs[pick(2)];
            clear(doc);
            reparse(doc);
            break;
        }
        case 7:
            if (small)
                x->createChildNode("n", "v");
            break;
        case 8:
            if (small)
                pelkXMLNode::copyNodes(y, x, pick(2) == 0);
            break;
        case 9:
            if (small)
                *x = "<x><y/><z/></x>";
            break;
        case 10: docs[pick(2)].moveNodes(x); break;
        case 11: x->clear(); break;
        case 12: {
            const int to = pick(2);
            // The moved nodes outlive the source text they borrow.
            for (pelkArray* cell = &docs[1 - to].getNodes(); cell; cell = cell->getNext())
                if (cell->getItem())
                    static_cast<pelkXMLNode*>(cell->getItem())->detachFromXMLDocSource();
            docs[to].moveNodeMemory(docs[1 - to]);
            // Parsed again so that both documents have nodes for later steps.
            reparse(docs[1 - to]);
            break;
        }
        default: {
            pelkXMLDoc& doc = docs[pick(2)];
            pelkXMLNode* made = doc.createNode("m", true);
            // A refused insert leaves the new node without a parent, so it is erased here.
            if (!y->childInsertAt(pick(3), made))
                made->erase();
            break;
        }
        }
        check();
    }
    ~Editor()
    {
        for (auto& doc : docs) {
            clear(doc);
            check();
        }
        while (!survivors.empty()) {
            pelkXMLNode* node = survivors.back();
            // Taken out before the delete, or check() would reach the freed node through live().
            survivors.pop_back();
            delete node;
            check();
        }
    }
};

TEST(LentCells, RandomEditsAcrossDocuments)
{
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        Editor editor(seed);
        // A fatal failure lasts for the whole test, so later seeds build an Editor but take no
        // steps.
        for (int i = 0; i < 150 && !testing::Test::HasFatalFailure(); ++i)
            editor.step();
    }
}

}  // namespace
