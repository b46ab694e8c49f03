// A document's node list against a plain model under random edits (own
// nodes, nodes moved out and back, detached, renamed to another document,
// clears).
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

TEST(DocNodeListModel, RandomEditsKeepTheModelsOrder)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        pelkXMLDoc docs[3];
        std::vector<std::vector<pelkXMLNode*>> model(3);
        int made = 0;
        auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
        for (int step = 0; step < 4000; ++step) {
            const size_t d = pick(3);
            auto& list = model[d];
            switch (pick(10)) {
            case 0:
            case 1:
            case 2:
            case 3: {  // a burst of own nodes
                const size_t burst = 1 + pick(40);
                for (size_t i = 0; i < burst; ++i)
                    list.push_back(docs[d].createNode(("n" + std::to_string(made++)).c_str(), true));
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
            case 7: {  // moved to another document, at its end
                if (list.empty())
                    break;
                const size_t at = pick(list.size());
                const size_t to = (d + 1 + pick(2)) % 3;
                pelkXMLNode* node = list[at];
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
                ASSERT_TRUE(docs[to].moveNodes(node));
                model[to].push_back(node);
                break;
            }
            case 8: {  // renamed to another document
                if (list.empty())
                    break;
                const size_t at = pick(list.size());
                const size_t to = (d + 1 + pick(2)) % 3;
                pelkXMLNode* node = list[at];
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
                node->setXMLDoc(&docs[to]);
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

}  // namespace
