// A node finds its document through the block it was carved from: every
// hand-over between documents must leave each node naming the document
// that lists it, and a node outliving its document naming none.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOC_BLOCKS_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(DOC_BLOCKS_TEST_ASAN)
#include <sanitizer/allocator_interface.h>
#endif

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_pool.h"

namespace {

// Every node of the subtree at `node` (mounts aside), depth first.
void collect(pelkXMLNode* node, std::vector<pelkXMLNode*>& into)
{
    into.push_back(node);
    for (int i = 0; i < node->childCount(); ++i)
        if (node->childAt(i)->getParentNode() == node)
            collect(node->childAt(i), into);
}

// True when every node `doc` lists names `doc`.
bool listedNodesNameTheirDocument(pelkXMLDoc& doc)
{
    for (pelkArray* cell = &doc.getNodes(); cell && !cell->isEmpty(); cell = cell->getNext())
        if (static_cast<pelkXMLNode*>(cell->getItem())->getXMLDoc() != &doc)
            return false;
    return true;
}

TEST(DocBlocks, NodesNameTheDocumentThatListsThemThroughEveryHandOver)
{
    pelkXMLDoc a, b, c;
    ASSERT_TRUE(a.parseJSONFromCString(R"({"x":{"y":1,"z":[2,3]},"w":4})", 0));
    pelkXMLNode* x = a.find("x");
    ASSERT_EQ(x->getXMLDoc(), &a);

    // A subtree moved: every node of it now names b, the rest still a.
    ASSERT_TRUE(b.moveNodes(x));
    std::vector<pelkXMLNode*> moved;
    collect(x, moved);
    ASSERT_EQ(moved.size(), 4u);
    for (pelkXMLNode* node : moved)
        EXPECT_EQ(node->getXMLDoc(), &b) << node->getNodeName()->AsString();
    EXPECT_EQ(a.find("w")->getXMLDoc(), &a);
    EXPECT_TRUE(listedNodesNameTheirDocument(a));
    EXPECT_TRUE(listedNodesNameTheirDocument(b));

    // And back again: the nodes carved by a name a once more.
    ASSERT_TRUE(a.moveNodes(x));
    for (pelkXMLNode* node : moved)
        EXPECT_EQ(node->getXMLDoc(), &a);

    // All of a's nodes handed to c at once, those a took over included.
    b.createNode("own", true);
    ASSERT_TRUE(b.moveNodes(a.find("x/y")));
    ASSERT_TRUE(c.moveNodeMemory(b));
    ASSERT_TRUE(c.moveNodeMemory(a));
    EXPECT_TRUE(listedNodesNameTheirDocument(c));
    EXPECT_TRUE(a.getNodes().isEmpty());
    EXPECT_EQ(x->getXMLDoc(), &c);

    // The documents that gave their nodes away make new ones of their own.
    ASSERT_TRUE(a.parseXMLFromCString("<n><m/></n>", 0));
    EXPECT_EQ(a.find("m")->getXMLDoc(), &a);
    EXPECT_TRUE(listedNodesNameTheirDocument(a));
    EXPECT_TRUE(listedNodesNameTheirDocument(c));

    // setXMLDoc names another document, and back (its list with it).
    pelkXMLNode* m = a.find("m");
    m->setXMLDoc(&b);
    EXPECT_EQ(m->getXMLDoc(), &b);
    EXPECT_TRUE(listedNodesNameTheirDocument(b));
    m->setXMLDoc(&a);
    EXPECT_EQ(m->getXMLDoc(), &a);
    EXPECT_TRUE(listedNodesNameTheirDocument(a));
}

TEST(DocBlocks, AssignedTextAndLoadedNodesNameTheHostDocument)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><s/></r>", 0));
    pelkXMLNode* s = doc.find("s");
    ASSERT_TRUE(*s = "<t><u><v/></u></t>");
    std::vector<pelkXMLNode*> nodes;
    collect(s, nodes);
    ASSERT_EQ(nodes.size(), 3u);
    for (pelkXMLNode* node : nodes)
        EXPECT_EQ(node->getXMLDoc(), &doc);
    EXPECT_TRUE(listedNodesNameTheirDocument(doc));
}

TEST(DocBlocks, NodesOutlivingTheirDocumentNameNone)
{
    pelkXMLNode* detached = nullptr;
    pelkXMLNode* kept = nullptr;
    {
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString("<r><a/><b/></r>", 0));
        detached = doc.find("a");
        kept = doc.find("b");
        detached->remove();
        doc.detachNode(detached);
        kept->remove();
        kept->retain();
        doc.clear();
        EXPECT_EQ(kept->getXMLDoc(), nullptr);   // let go by the clear
        EXPECT_EQ(detached->getXMLDoc(), &doc);  // handed over, still named
    }
    EXPECT_EQ(detached->getXMLDoc(), nullptr);
    EXPECT_EQ(kept->getXMLDoc(), nullptr);
    delete detached;
    kept->release();
    delete kept;
}

size_t heapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(DOC_BLOCKS_TEST_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A document that takes over parsed text's nodes on every parse (a node
// assigned text) keeps nothing of the documents it took them from once
// those nodes are gone.
TEST(DocBlocks, TakingOverNodesOnEveryParseDoesNotPileUp)
{
    pelkXMLDoc doc;
    auto round = [&doc] {
        ASSERT_TRUE(doc.parseXMLFromCString("<r><s/></r>", 0));
        ASSERT_TRUE(*doc.find("s") = "<t><u/></t>");
    };
    for (int i = 0; i < 200; ++i)
        round();
    const size_t before = heapBytesInUse();
    for (int i = 0; i < 5000; ++i)
        round();
    // Each round left a cell and its slot behind: 24 bytes or more.
    EXPECT_LT(heapBytesInUse(), before + 16 * 1024);
}

// Documents of every size, freed in turn and together: the blocks a
// document carves never mix with another's.
TEST(DocBlocks, ManySizesNeverMixDocuments)
{
    std::vector<std::unique_ptr<pelkXMLDoc>> docs;
    for (int members : {0, 1, 7, 100, 2047, 2048, 5000, 30000}) {
        std::string text = "{\"a\":[";
        for (int i = 0; i < members; ++i)
            text += (i ? "," : "") + std::to_string(i);
        text += "]}";
        docs.push_back(std::make_unique<pelkXMLDoc>());
        ASSERT_TRUE(docs.back()->parseJSONFromCString(text.c_str(), 0));
        // Interleave edits, so several documents carve at once.
        for (auto& doc : docs)
            doc->getRootNode()->createChildNode("edit", "1");
    }
    for (auto& doc : docs)
        EXPECT_TRUE(listedNodesNameTheirDocument(*doc));
    for (size_t i = 0; i < docs.size(); i += 2)
        docs[i].reset();
    for (auto& doc : docs) {
        if (doc) {
            EXPECT_TRUE(listedNodesNameTheirDocument(*doc));
        }
    }
}

// Nodes a caller keeps, among thousands of others in many slabs, parse
// after parse: each kept node owns its texts once the document is cleared
// (the caller's text is overwritten), the others' blocks go back with
// their slabs, and the slabs of the kept ones once those are deleted.
TEST(DocBlocks, ClearOfManySlabsHandsKeptNodesTheirTexts)
{
    constexpr int groups = 3000;  // 6,001 nodes: six slabs or more
    const bool pooled = pelkDocPool::enabled();
    pelkXMLDoc doc;
    std::string text;
    auto name = [](char kind, int i) { return kind + std::to_string(i); };
    pelkDocPool::giveBackEmptySlabs();
    const size_t before = pelkDocPool::residentBytes();
    for (int round = 0; round < (pooled ? 100 : 3); ++round) {
        text = "<r>";
        for (int i = 0; i < groups; ++i)
            text += "<" + name('g', i) + "><" + name('v', i) + ">" + std::to_string(i + round)
                    + "</" + name('v', i) + "></" + name('g', i) + ">";
        text += "</r>";
        ASSERT_TRUE(doc.parseXMLFromCString(text.c_str(), 0));  // borrowed, not copied
        std::vector<std::pair<pelkXMLNode*, int>> kept;         // a branch or a leaf, and its group
        for (int i = round % 7; i < groups; i += 450) {
            pelkXMLNode* group = doc.find("r/" + name('g', i));
            pelkXMLNode* node = i % 2 ? group : group->find(name('v', i));
            node->retain();
            kept.emplace_back(node, i);
        }
        doc.clear();
        std::fill(text.begin(), text.end(), 'x');
        for (auto [node, i] : kept) {
            SCOPED_TRACE(std::to_string(round) + " " + std::to_string(i));
            EXPECT_EQ(node->getXMLDoc(), nullptr);
            const bool leaf = i % 2 == 0;
            EXPECT_EQ(node->getNodeName()->AsString(), name(leaf ? 'v' : 'g', i));
            if (leaf) {
                EXPECT_EQ(node->getValue(), std::to_string(i + round));
            }
            EXPECT_EQ(node->release(), 0);
            delete node;
        }
    }
    if (pooled) {
        // A slab a kept node held back would stay: 100 rounds of six.
        pelkDocPool::giveBackEmptySlabs();
        EXPECT_LT(pelkDocPool::residentBytes(), before + (8u << 20));
    }
}

// A parsed node's texts are borrowed, and a clear frees its block alone;
// every edit that gives it texts of its own makes the clear free them too.
TEST(DocBlocks, ClearFreesTextsParsedNodesCameToOwn)
{
    const std::string big(100000, 'b');
    struct Edit {
        const char* what;
        void (*apply)(pelkXMLNode* node, const std::string& big);
    };
    const Edit edits[] = {
        {"setXMLValue",
         [](pelkXMLNode* node, const std::string& big) {
             node->setXMLValue(pelkQuickString(big.c_str(), true));
         }},
        {"setValue", [](pelkXMLNode* node, const std::string& big) { node->setValue(big, true); }},
        {"replaced by parsed text",
         [](pelkXMLNode* node, const std::string& big) {
             EXPECT_TRUE(*node = ("<n>" + big + "</n>").c_str());
         }},
        {"detached from the source",
         [](pelkXMLNode* node, const std::string&) { node->detachFromXMLDocSource(); }},
    };
    std::string text = "{\"a\":[";
    for (int i = 0; i < 5000; ++i)  // over four slabs of nodes
        text += (i ? ",\"" : "\"") + std::string(i == 2500 ? big : "v") + "\"";
    text += "]}";
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(text.c_str(), 0));
    doc.clear();  // the heap's first growth is not counted
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        const size_t before = heapBytesInUse();
        ASSERT_TRUE(doc.parseJSONFromCString(text.c_str(), 0));
        pelkXMLNode* node = doc.find("a[2501]");
        ASSERT_TRUE(node->found());
        edit.apply(node, big);
        doc.clear();
        EXPECT_LT(heapBytesInUse(), before + 16 * 1024);
    }
}

}  // namespace
