#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/doc_document.h"

namespace {

// Every failed lookup in every thread hands out the one not-found node:
// reading it and trying to change it from many threads at once must be
// race-free and leave it unchanged.
TEST(NotFoundNodeConcurrency, EightThreadsReadAndTryToWrite) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            pelkXMLDoc doc;
            pelkXMLNode* own = doc.createNode("own", false);
            pelkQuickString text("x", false);
            for (int i = 0; i < 2000; ++i) {
                pelkXMLNode* nf = pelkXMLNode::returnNotFound();
                nf->setXMLValue(text)->setAttribute(text, text)->setIsArray(true);
                nf->setJSONType(pelkXMLNode::jsonInteger)->setXMLDoc(&doc);
                nf->setModifiedFlag(true);
                nf->retain();
                nf->release();
                own->childAdd(nf);
                doc.detachNode(nf);
                EXPECT_TRUE(nf->getXMLValue()->empty());
                EXPECT_EQ(nf->childCount(), 0);
                EXPECT_EQ(nf->getParentNode(), nf);
                EXPECT_FALSE(nf->isModified());
                EXPECT_EQ(nf->getAttributes()->head, nullptr);
            }
        });
    }
    for (auto& thread : threads) thread.join();
}

}  // namespace
