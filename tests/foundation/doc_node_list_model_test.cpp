// A document's node list against a plain model under random edits (own
// nodes, nodes moved out and back, detached, renamed to another document,
// clears), and the memory a long-lived document holds while it churns.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_pool.h"
#include "tests/foundation/doc_test_support.h"

namespace {

using Names = std::vector<std::string>;

// A few seeds of a few thousand steps each: enough to pass through every
// kind of edit many times, small enough for the sanitizer builds (40 seeds
// of 4,000 steps ran clean once, but take a minute under ASan).
TEST(DocNodeListModel, RandomEditsKeepTheModelsOrder)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        pelkXMLDoc docs[3];
        std::vector<std::vector<pelkXMLNode*>> model(3);
        int made = 0;
        auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
        for (int step = 0; step < 2000; ++step) {
            const size_t d = pick(3);
            auto& list = model[d];
            const size_t kind = pick(10);
            switch (kind) {
            case 0:
            case 1:
            case 2:
            case 3: {  // a burst of own nodes
                const size_t burst = 1 + pick(40);
                for (size_t i = 0; i < burst; ++i)
                    list.push_back(
                        docs[d].createNode(("n" + std::to_string(made++)).c_str(), true));
                break;
            }
            case 4:
            case 5: {  // detached and freed
                if (list.empty())
                    break;
                const size_t at = pick(list.size());
                pelkXMLNode* node = list[at];
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
                docs[d].detachNode(node);
                delete node;
                break;
            }
            case 6:
            case 7:    // moved to another document, at its end
            case 8: {  // renamed to another document
                if (list.empty())
                    break;
                const size_t at = pick(list.size());
                const size_t to = (d + 1 + pick(2)) % 3;
                pelkXMLNode* node = list[at];
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
                if (kind == 8)
                    node->setXMLDoc(&docs[to]);
                else
                    ASSERT_TRUE(docs[to].moveNodes(node));
                model[to].push_back(node);
                break;
            }
            case 9:
                if (pick(8) == 0) {
                    docs[d].clear();
                    list.clear();
                }
                break;
            }
            if (step % 7 == 0 || step > 3990) {
                const size_t c = pick(3);
                Names want;
                for (pelkXMLNode* node : model[c])
                    want.push_back(node->getNodeName()->AsString());
                ASSERT_EQ(listedNames(docs[c]), want) << "document " << c << " step " << step;
            }
        }
    }
}

// Blocks freed back to the slab a document carves are handed out again
// once it is carved to its end: they lie inside the runs made before, and
// the list still holds every node in the order it came.
TEST(DocNodeListModel, BlocksCarvedAgainKeepTheOrder)
{
    pelkXMLDoc doc;
    std::vector<pelkXMLNode*> model;
    for (size_t i = 0; i < pelkDocPool::nodesPerSlab / 2; ++i)
        model.push_back(doc.createNode(("a" + std::to_string(i)).c_str(), true));
    for (size_t i = 0; i < model.size(); i += 2) {
        doc.detachNode(model[i]);
        delete model[i];
        model[i] = nullptr;
    }
    model.erase(std::remove(model.begin(), model.end(), nullptr), model.end());
    for (size_t i = 0; i < pelkDocPool::nodesPerSlab; ++i)
        model.push_back(doc.createNode(("b" + std::to_string(i)).c_str(), true));
    if (pelkDocPool::enabled()) {  // the first slab's freed blocks were taken again
        const uintptr_t first = pelkDocPool::slabBaseOf(model.front());
        EXPECT_EQ(std::count_if(model.begin(), model.end(),
                                [first](pelkXMLNode* node) {
                                    return pelkDocPool::slabBaseOf(node) == first;
                                }),
                  static_cast<std::ptrdiff_t>(pelkDocPool::nodesPerSlab));
    }
    Names want;
    for (pelkXMLNode* node : model)
        want.push_back(node->getNodeName()->AsString());
    EXPECT_EQ(listedNames(doc), want);
    for (size_t i = 1; i < model.size(); i += 3) {
        doc.detachNode(model[i]);
        delete model[i];
        want[i].clear();
    }
    want.erase(std::remove(want.begin(), want.end(), std::string()), want.end());
    doc.createNode("c", true);
    want.push_back("c");
    EXPECT_EQ(listedNames(doc), want);
}

// A long-lived document that makes and frees a node per request and keeps
// one now and then (an order book, a session table): what it holds is a few
// hundred nodes, and so should its memory be, however long it runs.
TEST(DocNodeListModel, ChurnWithFewLongLivedNodesHoldsFewSlabs)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "blocks come from malloc in this build";
    pelkXMLDoc doc;
    const size_t before = residentWithDocumentOfOneNode(doc);
    constexpr int kept = 300;
    for (int i = 0; i < kept * 1000; ++i) {
        pelkXMLNode* node = doc.createNode("request", true);
        doc.detachNode(node);
        delete node;
        if (i % 1000 == 0)
            doc.createNode("kept", true);
    }
    pelkDocPool::giveBackEmptySlabs();
    EXPECT_EQ(doc.getNodes().length(), 1 + kept);
    // 300 nodes of 64 bytes; a slab per kept node would be 19 MB.
    EXPECT_LT(pelkDocPool::residentBytes(), before + (2u << 20))
        << "resident grew by " << (pelkDocPool::residentBytes() - before) / 1024 << " KB";
}

}  // namespace
