#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/doc/doc_document.h"

namespace {

// Documents parsed on one thread and destroyed on another: node blocks
// travel between the threads' caches through the shared pool.
TEST(DocPoolConcurrency, DocumentsFreedOnOtherThreads)
{
    std::string text = "{\"a\":[";
    for (int i = 0; i < 3000; ++i)
        text += (i ? ",{\"x\":" : "{\"x\":") + std::to_string(i) + "}";
    text += "]}";
    constexpr int threads = 4;
    std::vector<std::unique_ptr<pelkXMLDoc>> made(threads * 4);
    std::vector<std::thread> makers;
    for (int t = 0; t < threads; ++t)
        makers.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                auto doc = std::make_unique<pelkXMLDoc>();
                EXPECT_TRUE(doc->parseJSONFromCString(text.c_str(), 0));
                made[t * 4 + i] = std::move(doc);
            }
        });
    for (auto& thread : makers)
        thread.join();
    std::vector<std::thread> breakers;
    for (int t = 0; t < threads; ++t)
        breakers.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                auto& doc = made[((t + 1) % threads) * 4 + i];
                EXPECT_EQ(doc->getRootNode()->childCount(), 3000);
                doc.reset();
                pelkXMLDoc again;
                EXPECT_TRUE(again.parseJSONFromCString(text.c_str(), 0));
            }
        });
    for (auto& thread : breakers)
        thread.join();
}

}  // namespace
