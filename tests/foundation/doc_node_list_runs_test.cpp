// A document's node list as runs of its own slabs' blocks and nodes alone:
// order, erasure from any place, moves, clears, and the memory of a
// document that makes and frees nodes in a loop. With the pool off every
// node stands alone, and the same orders must hold.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_pool.h"
#include "tests/foundation/doc_test_support.h"

namespace {

using Names = std::vector<std::string>;

pelkXMLNode* make(pelkXMLDoc& doc, const std::string& name)
{
    return doc.createNode(name.c_str(), true);
}

// Own nodes, a node moved in, more own nodes, an own node that left and
// came back: each in the place it was appended.
TEST(DocNodeListRuns, RunsInterleavedWithMovedInNodesKeepTheirOrder)
{
    pelkXMLDoc doc, other;
    make(doc, "a0");
    pelkXMLNode* a1 = make(doc, "a1");
    ASSERT_TRUE(doc.moveNodes(make(other, "b0")));
    make(doc, "a2");
    ASSERT_TRUE(other.moveNodes(a1));
    make(doc, "a3");
    EXPECT_EQ(listedNames(doc), (Names{"a0", "b0", "a2", "a3"}));
    ASSERT_TRUE(doc.moveNodes(a1));  // its block lies inside a run made before
    make(doc, "a4");
    EXPECT_EQ(listedNames(doc), (Names{"a0", "b0", "a2", "a3", "a1", "a4"}));
    EXPECT_TRUE(listedNames(other).empty());
    EXPECT_EQ(doc.getNodes().length(), 6);
}

// Every place of a list of runs and nodes alone, left by each way out: a
// detach, a move to another document (one walk), a setXMLDoc.
TEST(DocNodeListRuns, EraseFromEveryPlace)
{
    const Names all{"r0", "r1", "m0", "r2", "m1", "m2", "r3", "r4"};
    enum Way { detach, move, rename };
    for (Way way : {detach, move, rename}) {
        for (size_t gone = 0; gone < all.size(); ++gone) {
            SCOPED_TRACE(std::to_string(way) + " " + all[gone]);
            pelkXMLDoc doc, other, elsewhere;
            std::vector<pelkXMLNode*> nodes;
            for (const std::string& name : all) {
                if (name[0] == 'r') {
                    nodes.push_back(make(doc, name));
                } else {
                    nodes.push_back(make(other, name));
                    ASSERT_TRUE(doc.moveNodes(nodes.back()));
                }
            }
            pelkXMLNode* leaving = nodes[gone];
            switch (way) {
            case detach: EXPECT_EQ(doc.detachNode(leaving), 0); break;
            case move: ASSERT_TRUE(elsewhere.moveNodes(leaving)); break;
            case rename: leaving->setXMLDoc(&elsewhere); break;
            }
            Names left = all;
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(gone));
            make(doc, "n");
            left.push_back("n");
            EXPECT_EQ(listedNames(doc), left);
            if (way == detach)
                delete leaving;
            else
                EXPECT_EQ(listedNames(elsewhere), Names{all[gone]});
        }
    }
}

// Every node of a run's slab leaves, then new ones come: the list starts a
// new run and keeps nothing of the old one.
TEST(DocNodeListRuns, RunWhoseNodesAllLeftIsDroppedAndAppendingGoesOn)
{
    pelkXMLDoc doc, other;
    std::vector<pelkXMLNode*> made;
    for (int i = 0; i < 5; ++i)
        made.push_back(make(doc, "x" + std::to_string(i)));
    ASSERT_TRUE(doc.moveNodes(make(other, "m")));
    for (pelkXMLNode* node : made) {
        doc.detachNode(node);
        delete node;
    }
    make(doc, "y");
    EXPECT_EQ(listedNames(doc), (Names{"m", "y"}));
}

// A document that makes and frees nodes in a loop takes its slab's freed
// blocks again and gives the slabs it left back: its memory stays that of
// the nodes it holds.
TEST(DocNodeListRuns, ChurningDocumentKeepsItsMemoryBounded)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "blocks come from malloc in this build";
    pelkXMLDoc doc;
    const size_t before = residentWithDocumentOfOneNode(doc);
    for (int i = 0; i < 200000; ++i) {  // about 200 slabs' worth of blocks
        pelkXMLNode* node = make(doc, "n");
        if (i % 3 == 0)
            make(doc, "kept a while");  // leaves with the next clear
        doc.detachNode(node);
        delete node;
        if (i % 3000 == 0)
            doc.clear();
    }
    pelkDocPool::giveBackEmptySlabs();
    EXPECT_LT(pelkDocPool::residentBytes(), before + (4u << 20));
    EXPECT_LE(doc.getNodes().length(), 1000);
}

// A detached node outlives its document and the slab it lies in stays; a
// clear keeps the nodes callers retained, and the list goes on after it.
TEST(DocNodeListRuns, NodesKeptPastClearsAndTheirDocument)
{
    pelkXMLNode* detached = nullptr;
    {
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseJSONFromCString("{\"a\":1,\"b\":2,\"c\":3}", 0));
        pelkXMLNode* b = doc.find("b");
        pelkXMLNode* c = doc.find("c");
        b->remove();
        c->remove();
        b->retain();
        doc.detachNode(c);
        detached = c;
        doc.clear();
        EXPECT_TRUE(listedNames(doc).empty());
        EXPECT_EQ(b->getNodeName()->AsString(), "b");
        ASSERT_TRUE(doc.parseXMLFromCString("<r><s/></r>", 0));
        make(doc, "t");
        EXPECT_EQ(listedNames(doc), (Names{"r", "s", "t"}));
        EXPECT_EQ(b->getNodeName()->AsString(), "b");
        b->release();
        delete b;  // let go by the clear: the caller's
    }
    EXPECT_EQ(detached->getNodeName()->AsString(), "c");
    EXPECT_EQ(detached->getXMLDoc(), nullptr);
    delete detached;
}

// Documents taken over in a chain, each with runs and nodes alone: the
// host lists them in turn, and erasing and appending go on in every part.
TEST(DocNodeListRuns, MoveNodeMemoryChains)
{
    pelkXMLDoc host, middle, last, source;
    make(host, "h0");
    ASSERT_TRUE(host.moveNodes(make(source, "s0")));
    make(host, "h1");
    make(middle, "m0");
    pelkXMLNode* m1 = make(middle, "m1");
    ASSERT_TRUE(middle.moveNodes(make(source, "s1")));
    make(last, "l0");
    pelkXMLNode* l1 = make(last, "l1");
    ASSERT_TRUE(middle.moveNodeMemory(last));
    make(middle, "m2");
    ASSERT_TRUE(host.moveNodeMemory(middle));
    make(host, "h2");
    EXPECT_EQ(listedNames(host),
              (Names{"h0", "s0", "h1", "m0", "m1", "s1", "l0", "l1", "m2", "h2"}));
    EXPECT_TRUE(listedNames(middle).empty());
    EXPECT_TRUE(listedNames(last).empty());
    host.detachNode(m1);
    delete m1;
    ASSERT_TRUE(source.moveNodes(l1));
    ASSERT_TRUE(host.moveNodes(l1));  // back, at the end
    EXPECT_EQ(listedNames(host), (Names{"h0", "s0", "h1", "m0", "s1", "l0", "m2", "h2", "l1"}));
    // The middle document goes on with slabs of its own.
    make(middle, "again");
    EXPECT_EQ(listedNames(middle), (Names{"again"}));
    host.clear();
    EXPECT_TRUE(listedNames(host).empty());
}

// A large parse fills many slabs: the list holds every node in order, and
// a clear of half the tree keeps the rest in order.
TEST(DocNodeListRuns, ManySlabsInOrder)
{
    std::string text = "[";
    constexpr int items = 5000;
    for (int i = 0; i < items; ++i)
        text += (i ? "," : "") + std::string("{\"v\":") + std::to_string(i) + "}";
    text += "]";
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(text.c_str(), 0));
    pelkArray& nodes = doc.getNodes();
    ASSERT_EQ(nodes.length(), 1 + 2 * items);
    int values = 0;
    for (pelkArray* cell = &nodes; cell; cell = cell->getNext()) {
        auto* node = static_cast<pelkXMLNode*>(cell->getItem());
        if (node && node->getNodeName()->AsString() == "v") {
            EXPECT_EQ(node->getXMLValue()->AsString(), std::to_string(values++));
        }
    }
    EXPECT_EQ(values, items);
    pelkXMLNode* root = doc.getRootNode();
    for (int i = 0; i < items; i += 2)
        root->childAt(items - 1 - i)->erase();
    EXPECT_EQ(doc.getNodes().length(), 1 + items);
}

// A subtree's clear takes its nodes out of the list in one walk of the
// runs: cleared runs of every length up to past two bitmap words, from
// several offsets, so that the document's run ends at every place in a
// word, also at its end; the nodes around them stay listed in order.
TEST(DocNodeListRuns, ClearedRunsAcrossBitmapWordsLeaveTheRestInOrder)
{
    for (int before : {0, 1, 62, 63}) {
        for (int n = 1; n <= 130; ++n) {
            SCOPED_TRACE(std::to_string(before) + " before, " + std::to_string(n) + " cleared");
            std::string text = "<r>";
            Names expected = {"r"};
            for (int i = 0; i < before; ++i) {
                text += "<b" + std::to_string(i) + "/>";
                expected.push_back("b" + std::to_string(i));
            }
            text += "<p>";
            for (int i = 0; i < n; ++i)
                text += "<c" + std::to_string(i) + "/>";
            text += "</p><q><d/><e/></q></r>";
            for (const char* name : {"p", "q", "d", "e"})
                expected.push_back(name);
            pelkXMLDoc doc;
            ASSERT_TRUE(doc.parseXMLFromCString(text.c_str(), 0));
            doc.find("r/p")->clear();
            EXPECT_EQ(listedNames(doc), expected);
            EXPECT_EQ(doc.getNodes().length(), static_cast<int>(expected.size()));
            doc.find("r/q")->clear();
            expected.resize(expected.size() - 2);
            EXPECT_EQ(listedNames(doc), expected);
        }
    }
}

#if defined(PELK_DOC_POOL_OFF)
// Without the pool a freed node's block is the allocator's again: a read
// of it is still reported.
TEST(DocNodeListRunsDeathTest, ReadOfAFreedNodeIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            pelkXMLDoc doc;
            pelkXMLNode* node = make(doc, "gone");
            doc.detachNode(node);
            delete node;
            (void)doc.getNodes();
            volatile char head = *node->getNodeName()->data;  // the freed block's name field
            (void)head;
        },
        "use-after-free");
}
#endif

}  // namespace
