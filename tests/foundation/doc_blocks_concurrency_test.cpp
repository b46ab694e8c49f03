// A document's nodes may be freed on other threads (moved to a document
// that another thread clears) while the document goes on carving.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/doc/doc_document.h"

namespace {

TEST(DocBlocksConcurrency, MovedNodesFreedElsewhereWhileTheirDocumentCarves)
{
    constexpr int threads = 8;
    constexpr int rounds = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([] {
            pelkXMLDoc source;
            for (int round = 0; round < rounds; ++round) {
                std::string text = "{\"keep\":1,\"give\":{";
                for (int i = 0; i < 50; ++i)
                    text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
                text += "}}";
                ASSERT_TRUE(source.parseJSONFromCString(text.c_str(), 0));
                auto* target = new pelkXMLDoc;
                pelkXMLNode* give = source.find("give");
                ASSERT_TRUE(target->moveNodes(give));
                // No link left between the two documents: each is then
                // one thread's alone.
                give->remove();
                give->setParentNode(nullptr);
                target->setRootNode(give);
                // Freed on another thread while this one parses again.
                std::thread freeing([target] {
                    EXPECT_EQ(target->find("m49")->getXMLDoc(), target);
                    delete target;
                });
                ASSERT_TRUE(source.parseJSONFromCString(text.c_str(), 0));
                EXPECT_EQ(source.find("give/m0")->getXMLDoc(), &source);
                freeing.join();
            }
        });
    for (std::thread& worker : workers)
        worker.join();
}

}  // namespace
