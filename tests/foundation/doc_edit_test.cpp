#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_index.h"
#include "tests/foundation/doc_test_support.h"
#include "tests/support/temp_home.h"

namespace {

std::string xml(pelkXMLDoc& doc) { return doc.AsXML(nullptr, false); }

TEST(DocEditing, CreatingChildren)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><a/></r>", 0));
    pelkXMLNode* root = doc.getRootNode();
    root->setModifiedFlag(false);
    std::string name = "val";
    pelkXMLNode* v = root->createChildNode(name.c_str(), "x<y");
    name = "zzz";  // the node keeps its own copy of the name
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getXMLValue()->AsString(), "x&lt;y");
    EXPECT_TRUE(v->isModified() && root->isModified());
    EXPECT_NE(root->createSingleNode("b"), nullptr);
    EXPECT_NE(root->createSingleNode("a/c"), nullptr);
    EXPECT_EQ(root->createSingleNode("none/c"), nullptr);
    EXPECT_EQ(xml(doc), "<r><a><c/></a><val>x&lt;y</val><b/></r>");
    pelkXMLNode loose("loose");
    EXPECT_EQ(loose.createChildNode("x"), nullptr);
    EXPECT_EQ(pelkXMLNode::returnNotFound()->createChildNode("x"), nullptr);
}

TEST(DocEditing, TemplatesAndCopies)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString(
        "<r><item k=\"1\">1</item><item k=\"2\">2<s>x</s></item><item>3</item></r>", 0));
    pelkXMLNode* root = doc.getRootNode();
    ASSERT_NE(root->createNode("item[2]"), nullptr);
    EXPECT_EQ(root->childAt(3)->AsXML(), "<item k=\"2\"><s/></item>");
    ASSERT_NE(root->createNode("item[9]"), nullptr);  // the last item: the copy above
    EXPECT_EQ(root->childAt(4)->AsXML(), "<item k=\"2\"><s/></item>");
    EXPECT_EQ(root->createNode("other"), nullptr);

    pelkXMLDoc other;
    ASSERT_TRUE(other.parseXMLFromCString("<d/>", 0));
    pelkXMLNode* full = pelkXMLNode::copyNodes(other.getRootNode(), root->childAt(1), false);
    pelkXMLNode* shape = pelkXMLNode::copyNodes(other.getRootNode(), root->childAt(1), true);
    ASSERT_TRUE(full && shape);
    EXPECT_EQ(xml(other), "<d><item k=\"2\">2<s>x</s></item><item k=\"2\"><s/></item></d>");
    EXPECT_EQ(full->getXMLDoc(), &other);

    pelkXMLDoc swap;
    ASSERT_TRUE(swap.parseXMLFromCString("<p><dest/><z/></p>", 0));
    pelkXMLNode* copy = pelkXMLNode::copyNodesReplacingDest(swap["dest"], root->childAt(0), false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(xml(swap), "<p><z/><item k=\"1\">1</item></p>");
    EXPECT_NE(swap["z"]->cloneSibling(nullptr), nullptr);
    EXPECT_EQ(xml(swap), "<p><z/><item k=\"1\">1</item><z/></p>");
    EXPECT_TRUE(swap.getRootNode()->cloneSibling(nullptr)->notFound());

    std::vector<pelkXMLNode*> nodes{root->childAt(0), root->childAt(2)};
    EXPECT_EQ(other.getRootNode()->childrenAdd(nodes), other.getRootNode());
    EXPECT_EQ(other.getRootNode()->childCount(), 4);
}

TEST(DocEditing, AttachingRemovingErasing)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><a><x/></a><b/><c/></r>", 0));
    pelkXMLNode* root = doc.getRootNode();
    pelkXMLNode* a = doc["a"];
    pelkXMLNode* c = doc["c"];
    EXPECT_TRUE(root->childInsertAt(0, c));  // moves: no second link
    EXPECT_EQ(xml(doc), "<r><c/><a><x/></a><b/></r>");
    EXPECT_EQ(a->childAdd(root), nullptr);
    EXPECT_FALSE(a->childInsertAt(0, root));
    EXPECT_EQ(a->childAdd(c), c);
    EXPECT_EQ(xml(doc), "<r><a><x/><c/></a><b/></r>");

    pelkXMLNode* b = doc["b"];
    b->remove();
    EXPECT_EQ(b->getParentNode(), root);
    EXPECT_EQ(b->getNodeChildPosition(), -1);
    EXPECT_EQ(xml(doc), "<r><a><x/><c/></a></r>");
    const int before = doc.getNodes().length();
    a->erase();
    EXPECT_EQ(xml(doc), "<r/>");
    EXPECT_EQ(doc.getNodes().length(), before - 3);
    root->erase();
    EXPECT_EQ(doc.getRootNode(), nullptr);
    EXPECT_EQ(doc.getNodes().length(), 1);  // the removed b stays held
}

TEST(DocEditing, ClearAndUserPointers)
{
    static int released = 0;
    static void* seen = nullptr;
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r k=\"v\">text<a><b/></a></r>", 0));
    pelkXMLNode* root = doc.getRootNode();
    int payload = 0;
    root->setUserPtr(&payload, [](void* p) { ++released, seen = p; });
    root->clear();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(seen, &payload);
    EXPECT_EQ(root->getUserPtr(), nullptr);
    EXPECT_EQ(xml(doc), "<r/>");
    EXPECT_EQ(root->getNodeType(), xmlNodeLeaf);
    EXPECT_FALSE(root->isModified());
    EXPECT_EQ(doc.getNodes().length(), 1);
}

TEST(DocEditing, ReplacingContentWithText)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><n>old<o/></n></r>", 0));
    pelkXMLNode* n = doc["n"];
    char* text = static_cast<char*>(std::malloc(64));
    std::strcpy(text, "<m k=\"v\">val<c>1</c></m>");
    EXPECT_TRUE(*n = text);
    std::memset(text, 'x', 20);
    std::free(text);
    EXPECT_EQ(xml(doc), "<r><m k=\"v\">val<c>1</c></m></r>");
    EXPECT_EQ(n->find("c")->getParentNode(), n);
    EXPECT_EQ(n->getNodeType(), xmlNodeBranch);
    EXPECT_TRUE(*n = "");
    EXPECT_EQ(xml(doc), "<r><m/></r>");
    EXPECT_FALSE(*n = "<broken");
    EXPECT_TRUE(*n = "{\"j\":1}");
    EXPECT_EQ(n->AsJSON(), "{\"j\":1}");
    pelkXMLNode loose("loose");
    EXPECT_FALSE(loose = "<a/>");
}

TEST(DocEditing, MountingAnotherDocument)
{
    pelkXMLDoc host, guest;
    ASSERT_TRUE(host.parseXMLFromCString("<h/>", 0));
    ASSERT_TRUE(guest.parseXMLFromCString("<g>1</g>", 0));
    pelkXMLNode* h = host.getRootNode();
    *h + guest;
    *h += guest;
    EXPECT_EQ(xml(host), "<h><g>1</g><g>1</g></h>");
    EXPECT_EQ(guest.getRootNode()->getRefCount(), 3);
    EXPECT_EQ(host["g"]->getValue(), "1");
    *h - guest;
    EXPECT_EQ(xml(host), "<h><g>1</g></h>");
    guest.getRootNode()->erase();  // refused while mounted
    EXPECT_EQ(xml(guest), "<g>1</g>");
    h->clear();  // unmounts, never deletes the guest's root
    EXPECT_EQ(guest.getRootNode()->getRefCount(), 1);
    EXPECT_EQ(xml(guest), "<g>1</g>");
    *h + host;  // a tree cannot hold itself
    EXPECT_EQ(xml(host), "<h/>");
}

// A root a node mounts is never also its child: the list would hold it
// twice, and only the parent link tells a mount from a child. Attaching a
// root the node mounts, and mounting one that is (or was, before remove())
// its child, are refused; operator- takes out a mount only. Before, two
// unmounts took both entries, and the root kept naming a host whose
// clear freed it, which the guest's clear then read.
TEST(DocEditing, AMountedRootIsNeverAlsoAChildOfItsHost)
{
    enum Way { attachAfterMount, insertAfterMount, mountAfterAttach, mountAfterRemove };
    for (const Way way : {attachAfterMount, insertAfterMount, mountAfterAttach, mountAfterRemove})
        for (const bool hostFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << "way " << way << (hostFirst ? ", host first" : ""));
            pelkXMLDoc host, guest;
            ASSERT_TRUE(host.parseXMLFromCString("<h/>", 0));
            ASSERT_TRUE(guest.parseXMLFromCString("<g/>", 0));
            pelkXMLNode* h = host.getRootNode();
            pelkXMLNode* g = guest.getRootNode();
            bool mounted = true;
            if (way == attachAfterMount || way == insertAfterMount) {
                *h + guest;
                if (way == attachAfterMount)
                    EXPECT_EQ(h->childAdd(g), nullptr);
                else
                    EXPECT_FALSE(h->childInsertAt(0, g));
            } else {
                ASSERT_EQ(h->childAdd(g), g);
                if (way == mountAfterRemove)
                    g->remove();
                *h + guest;
                mounted = false;
            }
            EXPECT_EQ(g->getRefCount(), mounted ? 2 : 1);
            EXPECT_EQ(h->childCount(), way == mountAfterRemove ? 0 : 1);
            EXPECT_EQ(g->getParentNode(), mounted ? nullptr : h);
            *h - guest;
            *h - guest;
            EXPECT_EQ(g->getRefCount(), 1);
            EXPECT_EQ(h->childCount(), way == mountAfterAttach ? 1 : 0);
            (hostFirst ? host : guest).clear();
            (hostFirst ? guest : host).clear();
        }
}

// A removed node keeps naming its parent only while the parent lives:
// whatever deletes the parent (erase, a node's clear, the document's clear)
// clears the link, so the removed node can be used and placed again.
TEST(DocEditing, RemovedNodeOutlivesItsParent)
{
    const char* text = "<r><p><b/></p><q/></r>";
    using Delete = void (*)(pelkXMLDoc&);
    const Delete deletions[] = {
        [](pelkXMLDoc& doc) { doc["p"]->erase(); },
        [](pelkXMLDoc& doc) { doc.getRootNode()->clear(); },
        [](pelkXMLDoc& doc) { doc.getRootNode()->erase(); },
    };
    for (Delete deleteParent : deletions) {
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString(text, 0));
        pelkXMLNode* p = doc["p"];
        pelkXMLNode* b = doc["p/b"];
        b->remove();
        b->remove();  // twice: one kept link
        EXPECT_EQ(b->getParentNode(), p);
        deleteParent(doc);
        EXPECT_EQ(b->getParentNode(), nullptr);
        EXPECT_EQ(b->getNodeChildPosition(), -1);
        EXPECT_EQ(b->getPath(), "b");
        pelkXMLNode* holder =
            doc.getRootNode() ? doc.getRootNode() : doc.createNode("holder", false);
        ASSERT_EQ(holder->childAdd(b), b);
        EXPECT_TRUE(holder->childInsertAt(0, b));
        EXPECT_EQ(b->getNodeChildPosition(), 0);
        b->erase();
    }

    // The sequence, and a removed node placed again or erased
    // before its parent goes.
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString(text, 0));
    pelkXMLNode* b = doc["p/b"];
    b->remove();
    doc["p"]->erase();
    EXPECT_EQ(doc["q"]->childAdd(b), b);
    EXPECT_EQ(xml(doc), "<r><q><b/></q></r>");
    pelkXMLNode* q = doc["q"];
    b->remove();
    q->childAdd(b);
    q->erase();
    EXPECT_EQ(xml(doc), "<r/>");
    pelkXMLNode* c = doc.getRootNode()->createChildNode("c");
    c->remove();
    c->erase();
    doc.getRootNode()->erase();
    EXPECT_EQ(doc.getNodes().length(), 0);

    // A removed node deleted directly, then its parent erased.
    {
        pelkXMLDoc owner;
        ASSERT_TRUE(owner.parseXMLFromCString("<r><k/></r>", 0));
        pelkXMLNode* k = owner["k"];
        k->remove();
        k->retain();
        owner.detachNode(k);
        delete k;
        owner.getRootNode()->erase();
    }

    // A removed node and its parent both kept past their document's end:
    // the parent has no document left to record the link, so the link
    // goes; either may then be deleted first.
    for (bool parentFirst : {true, false}) {
        pelkXMLNode* p = nullptr;
        pelkXMLNode* b = nullptr;
        {
            pelkXMLDoc owner;
            ASSERT_TRUE(owner.parseXMLFromCString(text, 0));
            p = owner["p"];
            b = owner["p/b"];
            for (pelkXMLNode* kept : {p, b}) {
                kept->retain();
                kept->detachFromXMLDocSource();
            }
            b->remove();
        }
        EXPECT_EQ(b->getParentNode(), nullptr);
        EXPECT_EQ(b->getPath(), "b");
        delete (parentFirst ? p : b);
        delete (parentFirst ? b : p);
    }

    // A removed node of another document, its parent's document cleared
    // first, then the other way round.
    for (bool parentFirst : {true, false}) {
        auto parents = std::make_unique<pelkXMLDoc>();
        auto children = std::make_unique<pelkXMLDoc>();
        ASSERT_TRUE(parents->parseXMLFromCString("<r/>", 0));
        pelkXMLNode* moved = children->createNode("m", true);
        parents->getRootNode()->childAdd(moved);
        moved->remove();
        if (parentFirst) {
            parents.reset();
            EXPECT_EQ(moved->getParentNode(), nullptr);
        } else {
            children.reset();
            EXPECT_EQ(parents->AsXML(nullptr, false), "<r/>");
        }
    }
}

// Nodes the caller deletes (its own nodes of no document, and a node kept
// alive past its document's end) leave no node pointing at them: not their
// children, not their parent, not a node removed from them, not a mounted
// root's count.
TEST(DocEditing, CallersOwnNodesLeaveNoLinkWhenDeleted)
{
    for (bool removeFirst : {false, true}) {
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString("<r><a><b/></a></r>", 0));
        pelkXMLNode* a = doc["a"];
        {
            pelkXMLNode wrapper("w");
            ASSERT_EQ(wrapper.childAdd(a), a);
            EXPECT_EQ(wrapper.AsXML(), "<w><a><b/></a></w>");
            if (removeFirst)
                a->remove();
        }
        EXPECT_EQ(a->getParentNode(), nullptr);
        EXPECT_EQ(a->getPath(), "a");
        ASSERT_EQ(doc.getRootNode()->childAdd(a), a);
        EXPECT_EQ(xml(doc), "<r><a><b/></a></r>");
    }

    pelkXMLDoc guest;
    ASSERT_TRUE(guest.parseXMLFromCString("<g/>", 0));
    pelkXMLNode* kept = nullptr;
    {
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString("<r><a><b/></a></r>", 0));
        kept = doc["a"];
        kept->retain();
        *kept + guest;
    }
    // The node outlived its document: its parent and its children died,
    // and it now belongs to no document, so the caller deletes it.
    EXPECT_EQ(kept->getParentNode(), nullptr);
    EXPECT_EQ(kept->getXMLDoc(), nullptr);
    EXPECT_EQ(kept->AsXML(), "<a><g/></a>");
    EXPECT_EQ(guest.getRootNode()->getRefCount(), 2);
    delete kept;
    EXPECT_EQ(guest.getRootNode()->getRefCount(), 1);

    auto* own = new pelkXMLNode("own");
    pelkXMLNode* child = guest.createNode("c", true);
    own->childAdd(child);
    pelkXMLNode* loose = new pelkXMLNode("loose");
    guest.getRootNode()->childAdd(loose);
    delete own;
    EXPECT_EQ(child->getParentNode(), nullptr);
    delete loose;
    EXPECT_EQ(xml(guest), "<g/>");
}

// A child attached from another document is part of the subtree: erasing
// or clearing its new parent deletes it from the document that holds it;
// a node of no document is only unlinked.
TEST(DocEditing, ChildrenFromElsewhereAreErasedWithTheirParent)
{
    for (bool byErase : {true, false}) {
        pelkXMLDoc parents, children;
        ASSERT_TRUE(parents.parseXMLFromCString("<r><p/></r>", 0));
        pelkXMLNode* p = parents["p"];
        pelkXMLNode* c = children.createNode("c", true);
        pelkXMLNode* kept = children.createNode("kept", true);
        p->childAdd(c);
        c->childAdd(kept);
        kept->retain();  // held elsewhere: survives, unlinked
        pelkXMLNode loose("loose");
        p->childAdd(&loose);
        if (byErase)
            p->erase();
        else
            p->clear();
        EXPECT_EQ(children.getNodes().length(), 1);
        EXPECT_EQ(kept->getParentNode(), nullptr);
        EXPECT_EQ(loose.getParentNode(), nullptr);
        EXPECT_EQ(parents.AsXML(nullptr, false), byErase ? "<r/>" : "<r><p/></r>");
        kept->release();
    }
}

// Random edits across two documents and a guest mounted into both: after
// every step each node a document holds names only held nodes as parent
// and children, and the documents end in any order once unmounted.
// (Mounts are kept acyclic: the guest is edited only within itself.)
TEST(DocEditing, RandomEditsLeaveNoLinkToADeletedNode)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        pelkXMLDoc docs[3];
        for (auto& doc : docs)
            ASSERT_TRUE(doc.parseXMLFromCString("<r><a><b/></a><c/></r>", 0));
        auto held = [&] {
            std::vector<pelkXMLNode*> out;
            for (auto& doc : docs)
                for (pelkArray* cell = &doc.getNodes(); cell; cell = cell->getNext())
                    if (cell->getItem())
                        out.push_back(static_cast<pelkXMLNode*>(cell->getItem()));
            return out;
        };
        for (int step = 0; step < 1500; ++step) {
            std::vector<pelkXMLNode*> nodes = held();
            if (nodes.empty()) {
                ASSERT_TRUE(docs[0].parseXMLFromCString("<r/>", 0));
                continue;
            }
            pelkXMLNode* x = nodes[random() % nodes.size()];
            pelkXMLNode* y = nodes[random() % nodes.size()];
            const bool guest = x->getXMLDoc() == &docs[2];
            if (guest != (y->getXMLDoc() == &docs[2]))
                y = x;
            pelkXMLDoc& doc = docs[guest ? 2 : random() % 2];
            const int op = static_cast<int>(random() % 12);
            switch (op) {
            case 0: x->childAdd(y); break;
            case 1: x->childInsertAt(static_cast<int>(random() % 3), y); break;
            case 2: x->remove(); break;
            case 3: x->erase(); break;
            case 4: x->clear(); break;
            case 5:
                if (!guest)
                    *x + docs[2];
                break;
            case 6: *x - docs[2]; break;
            case 7:
                if (x->getRefCount() <= 1)
                    doc.moveNodes(x);
                break;
            case 8: {
                bool mounted = false;
                for (pelkArray* cell = &doc.getNodes(); cell; cell = cell->getNext())
                    if (cell->getItem()
                        && static_cast<pelkXMLNode*>(cell->getItem())->getRefCount() > 1)
                        mounted = true;
                if (mounted)
                    break;
                if (random() % 4 == 0)
                    doc.clear();
                else
                    ASSERT_TRUE(
                        doc.parseXMLFromCString("<r><a><b/></a><c/></r>", 0));  // clears first
                break;
            }
            case 9: x->createChildNode("n"); break;
            case 10: doc.createNode("loose", true); break;
            default:
                if (!guest)
                    pelkXMLNode::copyNodes(x, y, false);
                break;
            }
            nodes = held();
            const std::unordered_set<pelkXMLNode*> known(nodes.begin(), nodes.end());
            for (pelkXMLNode* node : nodes) {
                pelkXMLNode* parent = node->getParentNode();
                ASSERT_TRUE(!parent || known.count(parent))
                    << "seed " << seed << " step " << step << " op " << op;
                for (int i = 0; i < node->childCount(); ++i)
                    ASSERT_TRUE(known.count(node->childAt(i)))
                        << "seed " << seed << " step " << step << " op " << op;
                node->getPath();
            }
        }
        for (pelkXMLNode* node : held())
            for (int i = 0; i < 8; ++i)
                *node - docs[2];
    }
}

// A document that mounts another's root releases it when cleared or
// destroyed, so the guest may outlive the host or be cleared after it.
TEST(DocEditing, HostDocumentReleasesMountedRoots)
{
    pelkXMLDoc guest;
    ASSERT_TRUE(guest.parseXMLFromCString("<g><x/></g>", 0));
    {
        pelkXMLDoc host;
        ASSERT_TRUE(host.parseXMLFromCString("<h><a/></h>", 0));
        *host.getRootNode() + guest;
        *host["a"] + guest;
        EXPECT_EQ(guest.getRootNode()->getRefCount(), 3);
        EXPECT_EQ(xml(host), "<h><a><g><x/></g></a><g><x/></g></h>");
    }
    EXPECT_EQ(guest.getRootNode()->getRefCount(), 1);
    EXPECT_EQ(xml(guest), "<g><x/></g>");

    pelkXMLDoc host;
    ASSERT_TRUE(host.parseXMLFromCString("<h/>", 0));
    *host.getRootNode() + guest;
    host.clear();
    EXPECT_EQ(guest.getRootNode()->getRefCount(), 1);
    ASSERT_TRUE(host.parseXMLFromCString("<h2/>", 0));
    *host.getRootNode() + guest;
    ASSERT_TRUE(host.parseXMLFromCString("<h3/>", 0));  // a parse clears too
    EXPECT_EQ(guest.getRootNode()->getRefCount(), 1);
    guest.clear();
    EXPECT_EQ(guest.getNodes().length(), 0);

    // A document's root mounted on a loose node of its own.
    pelkXMLDoc self;
    ASSERT_TRUE(self.parseXMLFromCString("<s><t/></s>", 0));
    pelkXMLNode* loose = self.createNode("loose", true);
    *loose + self;
    EXPECT_EQ(loose->AsXML(), "<loose><s><t/></s></loose>");
    self.clear();
    EXPECT_EQ(self.getNodes().length(), 0);
}

TEST(DocEditing, MovingNodesAndLoading)
{
    pelkXMLDoc from, to;
    std::string text = "<r><a k=\"v\">1<b>2</b></a></r>";
    ASSERT_TRUE(from.parseXMLFromCString(text.c_str(), 0));
    ASSERT_TRUE(to.parseXMLFromCString("<t/>", 0));
    pelkXMLNode* a = from["a"];
    a->remove();
    EXPECT_TRUE(to.moveNodes(a));
    to.getRootNode()->childAdd(a);
    text.assign(text.size(), 'x');
    EXPECT_EQ(xml(to), "<t><a k=\"v\">1<b>2</b></a></t>");
    EXPECT_EQ(a->getXMLDoc(), &to);
    EXPECT_EQ(from.getNodes().length(), 1);
    pelkXMLNode loose("x");
    EXPECT_FALSE(to.moveNodes(&loose));
    EXPECT_TRUE(to.moveNodes(nullptr));

    TempHome home;
    std::ofstream(home.file("add.xml")) << "<add n=\"1\"><v>2</v></add>";
    pelkXMLNode* loaded = a->loadParseAndReplace(home.file("add.xml"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(xml(to), "<t><a k=\"v\">1<b>2</b></a><add n=\"1\"><v>2</v></add></t>");
    EXPECT_EQ(a->loadParseAndReplace(home.file("missing.xml")), nullptr);
}

TEST(DocEditing, Attributes)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><n/></r>", 0));
    pelkXMLNode* n = doc["n"];
    n->setAttribute("q", "a\"b<c");
    EXPECT_EQ(n->getAttribute("q", ""), "a\"b<c");
    EXPECT_EQ(n->AsXML(), "<n q=\"a&quot;b&lt;c\"/>");
    n->setAttribute("name", "foo");
    EXPECT_EQ(doc["foo"], n);
    EXPECT_TRUE(n->setAttribute("k='x &amp; y'"));
    EXPECT_EQ(n->getAttribute("k", ""), "x & y");
    EXPECT_FALSE(n->setAttribute("k=unquoted"));
    n->eraseAttribute("name");
    EXPECT_TRUE(doc["foo"]->notFound());
    n->eraseAttribute("none");
    EXPECT_EQ(n->AsXML(), "<n q=\"a&quot;b&lt;c\" k=\"x &amp; y\"/>");
}

TEST(DocIndex, IndexesAndSubsets)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString(
        "<r><runner><id>2</id><name>b</name></runner><runner><name>a</name><id>1</id></runner>"
        "<runner><id>2</id><name>c</name></runner><runner><id>9</id></runner></r>",
        0));
    EXPECT_FALSE(doc.createIndex("missing", "nothing", "id", "name"));
    EXPECT_EQ(doc.getIndex("missing"), nullptr);
    ASSERT_TRUE(doc.createIndex("byId", "runner", "id", "name"));
    EXPECT_EQ(doc.getIndex("byId")->size(), 3u);
    EXPECT_EQ(doc.findNodeByIndex("byId", "2")->getValue(), "b");
    EXPECT_EQ(doc.findNodeByIndex("byId", "1")->getValue(), "a");
    EXPECT_TRUE(doc.findNodeByIndex("byId", "9")->notFound());

    pelkXMLDocIndex cursor(doc.getIndex("byId"));
    EXPECT_EQ(cursor.find("1"), "a");
    EXPECT_TRUE(cursor.isFound());
    EXPECT_EQ(cursor.find("7"), "");
    EXPECT_FALSE(cursor.isFound());
    EXPECT_EQ(cursor.findFirstInRange("2", "3"), "b");
    EXPECT_EQ(cursor.getLastKey(), "2");
    EXPECT_EQ(cursor.findNextInRange(), "c");
    EXPECT_EQ(cursor.findNextInRange(), "");
    EXPECT_FALSE(cursor.isFound());
    EXPECT_EQ(cursor.findFirstInRange("5", "8"), "");
    EXPECT_EQ(cursor.findNextInRange(), "");
    EXPECT_EQ(cursor.findFirstInRange("3", "1"), "");

    EXPECT_EQ(doc.subset("runner", "name"), 3);
    EXPECT_EQ(doc.subset("runner", "name"), 3);
    EXPECT_EQ(doc.subsetAppend("runner", "name"), 3);
    EXPECT_EQ(doc.getSubsetNodes().size(), 6u);

    ASSERT_TRUE(doc.parseXMLFromCString("<r/>", 0));  // a new parse empties them
    EXPECT_TRUE(doc.getSubsetNodes().empty());
    ASSERT_NE(doc.getIndex("byId"), nullptr);
    EXPECT_TRUE(doc.getIndex("byId")->empty());
    EXPECT_TRUE(doc.createIndex("byId", "nothing", "id", "name"));
}

}  // namespace
