// The one-walk subtree edits: nodes marked to leave a document's
// list must be exactly the ones the list holds, and a nested edit (from a
// user pointer's deleter) must not take another edit's nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "tests/foundation/doc_test_support.h"

namespace {

using Names = std::vector<std::string>;

// The names `doc` lists, sorted: these tests check which nodes stay, not
// their order.
Names sortedNames(pelkXMLDoc& doc)
{
    Names names = listedNames(doc);
    std::sort(names.begin(), names.end());
    return names;
}

// A node handed over by detachNode stays in the tree: its parent's clear or
// erase deletes it as it did before (a node of no list that names the
// document). Marked for the walk instead, it is never found: leaked (the
// leak checker fails this test) and left marked.
TEST(DocLeavingListsExact, DetachedNodeInAClearedOrErasedSubtreeIsNotLeaked)
{
    for (const bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "erase" : "clear");
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString("<r><s><k><g/></k><m/></s></r>", 0));
        pelkXMLNode* s = doc.find("s");
        pelkXMLNode* k = doc.find("s/k");
        ASSERT_FALSE(k->notFound());
        EXPECT_EQ(doc.detachNode(k), 0);
        if (erase)
            s->erase();
        else
            s->clear();
        EXPECT_EQ(sortedNames(doc), erase ? (Names{"r"}) : (Names{"r", "s"}));
    }
}

// A node detachNode handed over, in a subtree moved to another document,
// joins the new document's list as every node of the subtree does (it did
// before the one-walk move); marked and looked for in the old list, it
// joins none, and the new document never frees it.
TEST(DocLeavingListsExact, DetachedNodeInAMovedSubtreeJoinsTheNewList)
{
    pelkXMLDoc from, to;
    ASSERT_TRUE(from.parseXMLFromCString("<r><a><k/></a></r>", 0));
    pelkXMLNode* a = from.find("a");
    EXPECT_EQ(from.detachNode(from.find("a/k")), 0);
    ASSERT_TRUE(to.moveNodes(a));
    EXPECT_EQ(sortedNames(to), (Names{"a", "k"}));
    EXPECT_EQ(sortedNames(from), (Names{"r"}));
}

// setXMLDoc is a plain write: a caller's node that names the document but
// was never listed goes with the subtree as before.
TEST(DocLeavingListsExact, UnlistedNodeNamingTheDocumentIsNotLeaked)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><s/></r>", 0));
    pelkXMLNode* s = doc.find("s");
    auto* own = new pelkXMLNode(pelkQuickString("own", true));
    own->setXMLDoc(&doc);
    ASSERT_TRUE(s->childAdd(own));
    s->clear();
    EXPECT_EQ(sortedNames(doc), (Names{"r", "s"}));
}

pelkXMLDoc* moveTarget = nullptr;
pelkXMLNode* moveSubject = nullptr;

void moveOnDelete(void*) { moveTarget->moveNodes(moveSubject); }

// A deleter run by a subtree's clear moves another subtree of the same
// document: the move's walk must take only the moved nodes, and the clear's
// walk only the cleared ones. Sharing one mark, the move carries the
// cleared c1 into `other` and leaves z behind, marked; the clear's walk then
// takes z out of every list.
TEST(DocLeavingListsExact, DeleterThatMovesNodesDuringAClearKeepsBothListsExact)
{
    pelkXMLDoc doc, other;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><s><c1/><c2/></s><y><z/></y></r>", 0));
    pelkXMLNode* s = doc.find("s");
    pelkXMLNode* y = doc.find("y");
    static int token;
    moveTarget = &other;
    moveSubject = y;
    doc.find("s/c2")->setUserPtr(&token, moveOnDelete);
    s->clear();
    EXPECT_EQ(sortedNames(doc), (Names{"r", "s"}));
    EXPECT_EQ(sortedNames(other), (Names{"y", "z"}));
    EXPECT_EQ(doc.find("y/z")->getXMLDoc(), &other);
    EXPECT_EQ(s->childCount(), 0);
}

pelkXMLNode* eraseSubject = nullptr;

void eraseOnDelete(void*) { eraseSubject->erase(); }

// A deleter run by a subtree's clear erases another node of the same
// document: both edits end with every node that left out of the list, the
// rest listed, and the document's own clear after them frees the rest.
TEST(DocLeavingListsExact, DeleterThatErasesDuringAClearKeepsTheListExact)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><s><c1/><c2/><c3/></s><y><z/></y><w/></r>", 0));
    eraseSubject = doc.find("y");
    doc.find("s/c2")->setUserPtr(&eraseSubject, eraseOnDelete);
    doc.find("s")->clear();
    EXPECT_EQ(sortedNames(doc), (Names{"r", "s", "w"}));
    doc.find("w")->erase();
    EXPECT_EQ(sortedNames(doc), (Names{"r", "s"}));
    doc.clear();
    EXPECT_EQ(doc.getNodes().length(), 0);
}

// Nodes of another document attached (not mounted) in the subtree, a
// mounted root, a retained node and a removed node whose kept parent link
// names an erased node: the erase leaves each list exact and the counts
// right, and both documents clear afterwards in either order.
TEST(DocLeavingListsExact, EraseOfAMixedSubtreeLeavesEveryListExact)
{
    for (const bool hostFirst : {false, true}) {
        SCOPED_TRACE(hostFirst ? "host cleared first" : "guest cleared first");
        pelkXMLDoc host, guest, mounted;
        ASSERT_TRUE(
            host.parseXMLFromCString("<r><s><a><b/></a><kept/><gone><q/></gone></s></r>", 0));
        ASSERT_TRUE(guest.parseXMLFromCString("<g><h/></g>", 0));
        ASSERT_TRUE(mounted.parseXMLFromCString("<m/>", 0));
        pelkXMLNode* s = host.find("s");
        pelkXMLNode* h = guest.find("h");
        ASSERT_TRUE(host.find("s/a")->childAdd(h));  // guest's node, attached
        ASSERT_TRUE(h->createChildNode("hc"));       // guest's child of it
        *host.find("s/a/b") + mounted;               // a mount
        pelkXMLNode* kept = host.find("s/kept");
        kept->retain();
        pelkXMLNode* q = host.find("s/gone/q");
        q->retain();
        q->remove();  // its kept parent link names `gone`, erased below
        s->erase();
        EXPECT_EQ(sortedNames(host), (Names{"kept", "q", "r"}));
        EXPECT_EQ(sortedNames(guest), (Names{"g"}));
        EXPECT_EQ(sortedNames(mounted), (Names{"m"}));
        EXPECT_EQ(mounted.getRootNode()->getRefCount(), 1);
        EXPECT_EQ(q->getParentNode(), nullptr);
        EXPECT_EQ(kept->getParentNode(), nullptr);
        host.find("r")->createChildNode("later")->erase();
        EXPECT_EQ(sortedNames(host), (Names{"kept", "q", "r"}));
        if (hostFirst) {
            host.clear();
            guest.clear();
        } else {
            guest.clear();
            host.clear();
        }
        EXPECT_EQ(kept->release(), 0);
        EXPECT_EQ(q->release(), 0);
        delete kept;
        delete q;
    }
}

// Moved in from another document (moveNodes, moveNodeMemory), then
// cleared: the walk finds them in the list they joined.
TEST(DocLeavingListsExact, NodesMovedInThenClearedLeaveTheirNewList)
{
    pelkXMLDoc host, from, whole;
    ASSERT_TRUE(host.parseXMLFromCString("<r><s/></r>", 0));
    ASSERT_TRUE(from.parseXMLFromCString("<f><f1><f2/></f1></f>", 0));
    ASSERT_TRUE(whole.parseXMLFromCString("<w><w1/></w>", 0));
    pelkXMLNode* s = host.find("s");
    pelkXMLNode* f1 = from.find("f1");
    ASSERT_TRUE(host.moveNodes(f1));
    ASSERT_TRUE(s->childAdd(f1));
    pelkXMLNode* w = whole.getRootNode();
    ASSERT_TRUE(host.moveNodeMemory(whole));
    ASSERT_TRUE(s->childAdd(w));
    EXPECT_EQ(sortedNames(host), (Names{"f1", "f2", "r", "s", "w", "w1"}));
    s->clear();
    EXPECT_EQ(sortedNames(host), (Names{"r", "s"}));
    EXPECT_EQ(sortedNames(from), (Names{"f"}));
    *host.find("s") = "<n><n1/></n>";
    EXPECT_EQ(sortedNames(host), (Names{"n", "n1", "r"}));  // s takes the name
}

// moveNodes: the moved nodes join the new list children before their
// parent (a subtree in post-order), after the nodes it held, a node of a
// third document in the subtree in its place among them.
TEST(DocLeavingListsExact, MovedNodesJoinChildrenBeforeTheirParent)
{
    pelkXMLDoc from, to, third;
    ASSERT_TRUE(from.parseXMLFromCString("<r><a><b><c/></b><d/></a></r>", 0));
    ASSERT_TRUE(to.parseXMLFromCString("<t/>", 0));
    ASSERT_TRUE(third.parseXMLFromCString("<x><y/></x>", 0));
    pelkXMLNode* a = from.find("a");
    ASSERT_TRUE(from.find("a/d")->childAdd(third.find("y")));  // y: third's, under d
    ASSERT_TRUE(to.moveNodes(a));
    EXPECT_EQ(listedNames(to), (Names{"t", "c", "b", "y", "d", "a"}));
    EXPECT_EQ(listedNames(from), (Names{"r"}));
    EXPECT_EQ(listedNames(third), (Names{"x"}));
}

// The word-at-a-time colon test: names of 1..40 bytes, the colon at every
// place including the last byte, among bytes one bit from a colon (';', '8',
// ':' | 0x80) that a wrong mask or a borrow would take for one. Exactly the
// name's bytes are allocated, so a read past them is caught.
TEST(DocLeavingListsExact, ColonTestIsExactAmongNearColonBytes)
{
    std::vector<std::unique_ptr<char[]>> names;  // borrowed: outlive the nodes
    pelkXMLDoc doc;
    const char fillers[] = {';', '8', static_cast<char>(0xBA), static_cast<char>(0x3B), '\x01'};
    for (const char filler : fillers)
        for (int length = 1; length <= 40; ++length)
            for (int colon = -1; colon < length; ++colon) {
                pelkQuickString name = exactSizeName(names, length, filler, colon);
                if (colon != 0)
                    name.data[0] = 'n';
                pelkXMLNode* node = doc.createNode(name);
                ASSERT_NE(node, nullptr);
                // With a colon, the bytes after it are the local part.
                const char* bytes = name.data;
                const std::string tail = colon >= 0 ? std::string(bytes + colon + 1, bytes + length)
                                                    : std::string("\x7f");
                EXPECT_EQ(node->nodeNameEquals(tail.c_str(), true), colon >= 0)
                    << "length " << length << ", colon at " << colon << ", filler "
                    << static_cast<int>(static_cast<unsigned char>(filler));
            }
}

}  // namespace
