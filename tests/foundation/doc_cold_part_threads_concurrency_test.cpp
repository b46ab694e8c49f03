// Nodes made on many threads, in documents and by new, crossing slabs,
// freed on other threads and after their makers exit (some made during a
// thread's exit, after its carvers retired): every node keeps the fields in
// its block's cold part.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/doc/doc_document.h"

namespace {

std::string nameOf(pelkXMLNode* node) { return node->getNodeName()->AsString(); }
std::string valueOf(pelkXMLNode* node) { return node->getXMLValue()->AsString(); }

std::string menuText(int thread, int items)
{
    std::string text = "{\"items\":[";
    for (int i = 0; i < items; ++i) {
        text += i ? "," : "";
        text += "{\"id\":\"t" + std::to_string(thread) + "-" + std::to_string(i)
                + "\",\"p\":" + std::to_string(i) + "}";
    }
    return text + "]}";
}

struct Made {
    std::unique_ptr<pelkXMLNode> node;
    std::string name;
};

std::mutex lateLock;
std::vector<Made> lateNodes;

// Made before the thread's first block, so its destructor runs after the
// thread's carvers retired: the nodes it makes come from the orphans' slabs.
struct MakesNodesAtExit {
    int thread = 0;
    ~MakesNodesAtExit()
    {
        for (int i = 0; i < 50; ++i) {
            const std::string name = "late" + std::to_string(thread) + "-" + std::to_string(i);
            auto node = std::make_unique<pelkXMLNode>(name.c_str());
            node->setXMLValue(pelkQuickString(("v" + name).c_str(), true));
            std::lock_guard<std::mutex> guard(lateLock);
            lateNodes.push_back({std::move(node), name});
        }
    }
};
thread_local MakesNodesAtExit atExit;

TEST(NodeColdPartThreads, NodesOutliveTheirThreadsAndFreeElsewhere)
{
    constexpr int threads = 4;
    constexpr int items = 700;  // two nodes an item: a document spans slabs
    std::vector<std::unique_ptr<pelkXMLDoc>> docs(threads);
    std::vector<std::vector<Made>> made(threads);
    std::vector<std::thread> makers;
    for (int t = 0; t < threads; ++t) {
        makers.emplace_back([&, t] {
            atExit.thread = t;  // made before any block
            docs[t] = std::make_unique<pelkXMLDoc>();
            const std::string text = menuText(t, items);
            ASSERT_TRUE(docs[t]->parseJSONFromCString(text.data(), static_cast<long>(text.size())));
            for (int i = 0; i < 2000; ++i) {
                const std::string name = "n" + std::to_string(t) + "-" + std::to_string(i);
                auto node = std::make_unique<pelkXMLNode>(name.c_str());
                node->setXMLValue(pelkQuickString(("v" + name).c_str(), true));
                made[t].push_back({std::move(node), name});
            }
        });
    }
    for (std::thread& maker : makers)
        maker.join();

    // Each thread frees another's nodes, half of them, and reads the rest.
    std::vector<std::thread> freers;
    for (int t = 0; t < threads; ++t) {
        freers.emplace_back([&, t] {
            std::vector<Made>& theirs = made[(t + 1) % threads];
            for (size_t i = 0; i < theirs.size(); i += 2)
                theirs[i].node.reset();
            for (size_t i = 1; i < theirs.size(); i += 2) {
                EXPECT_EQ(nameOf(theirs[i].node.get()), theirs[i].name);
                EXPECT_EQ(valueOf(theirs[i].node.get()), "v" + theirs[i].name);
            }
            pelkXMLDoc& doc = *docs[(t + 2) % threads];
            pelkXMLNode* list = doc.getRootNode();  // an array's members: its children
            EXPECT_EQ(list->childCount(), items);
            for (int i = 0; i < list->childCount(); ++i) {
                pelkXMLNode* item = list->childAt(i);
                EXPECT_EQ(item->getParentNode(), list);
                EXPECT_EQ(valueOf(item->find("id")),
                          "t" + std::to_string((t + 2) % threads) + "-" + std::to_string(i));
            }
            docs[(t + 2) % threads].reset();
        });
    }
    for (std::thread& freer : freers)
        freer.join();

    std::lock_guard<std::mutex> guard(lateLock);
    EXPECT_EQ(lateNodes.size(), static_cast<size_t>(threads) * 50);
    for (Made& late : lateNodes) {
        EXPECT_EQ(nameOf(late.node.get()), late.name);
        EXPECT_EQ(valueOf(late.node.get()), "v" + late.name);
    }
    lateNodes.clear();
}

}  // namespace
