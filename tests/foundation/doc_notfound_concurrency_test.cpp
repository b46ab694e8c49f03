#include <gtest/gtest.h>

#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"

namespace {

// Accessors that a failed look-up reaches hand out views that cannot be
// written through.
template <class T>
constexpr bool readOnly = std::is_const_v<std::remove_pointer_t<T>>;
static_assert(readOnly<decltype(std::declval<pelkXMLNode&>().getNodeName())>);
static_assert(readOnly<decltype(std::declval<pelkXMLNode&>().getXMLValue())>);
static_assert(readOnly<decltype(std::declval<pelkXMLNode&>().getNameAttribute())>);
static_assert(readOnly<decltype(std::declval<pelkXMLNode&>().getValueType())>);
static_assert(readOnly<decltype(std::declval<pelkXMLNode&>().getXMLText())>);
static_assert(readOnly<decltype(std::declval<pelkXMLNode&>().getAttributes())>);
static_assert(readOnly<decltype(std::declval<pelkXMLNode&>().getChildrenPtr())>);
static_assert(readOnly<decltype(std::declval<pelkXMLNodeIterator&>().first())>);

// Every failed lookup in every thread hands out the one not-found node:
// reading it and trying to change it from many threads at once must be
// race-free and leave it unchanged.
TEST(NotFoundNodeConcurrency, EightThreadsReadAndTryToWrite)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            pelkXMLDoc doc;
            pelkXMLNode* own = doc.createNode("own", false);
            ASSERT_NE(own->createChildNode("kid"), nullptr);
            std::vector<pelkXMLNode*> ownOnly{own};
            pelkXMLDoc guest;
            ASSERT_TRUE(guest.parseXMLFromCString("<g><h/></g>", 0));
            pelkQuickString text("x", false);
            for (int i = 0; i < 2000; ++i) {
                pelkXMLNode* nf = pelkXMLNode::returnNotFound();
                nf->setXMLValue(text)->setAttribute(text, text)->setIsArray(true);
                nf->setJSONType(pelkXMLNode::jsonInteger)->setXMLDoc(&doc);
                nf->setModifiedFlag(true);
                // Setters of the fields kept in a node's extra record,
                // which the not-found node must never make.
                nf->setValueType(text)->setAttribute(pelkQuickString("name", false), text);
                nf->setAttribute("name", "x");
                nf->setAttribute("name=\"x\"");
                nf->setUserPtr(&doc, nullptr);
                nf->setEnumValue(1);
                nf->retain();
                nf->release();
                own->childAdd(nf);
                doc.detachNode(nf);
                // Tree edits with it as the edited node or the argument:
                // its child list is also the one every iterator without a
                // node walks, in every thread.
                EXPECT_EQ(nf->childAdd(own), nullptr);
                EXPECT_FALSE(nf->childInsertAt(0, own));
                EXPECT_FALSE(own->childInsertAt(0, nf));
                *nf + guest;
                *nf - guest;
                EXPECT_FALSE(*nf = "<a><b/></a>");
                EXPECT_EQ(nf->loadParseAndReplace("none.xml"), nullptr);
                EXPECT_EQ(nf->childrenAdd(ownOnly), nullptr);
                EXPECT_EQ(pelkXMLNode::copyNodes(nf, own, false), nullptr);
                EXPECT_EQ(pelkXMLNode::copyNodes(own, nf, false), nullptr);
                EXPECT_EQ(pelkXMLNode::copyNodesReplacingDest(nf, own, false), nullptr);
                EXPECT_EQ(nf->createSingleNode("x"), nullptr);
                EXPECT_EQ(nf->createNode("x"), nullptr);
                EXPECT_EQ(nf->cloneSibling(own), nf);
                EXPECT_EQ(doc.copyNodes(nf, false), nullptr);
                EXPECT_FALSE(doc.moveNodes(nf));
                nf->remove();
                nf->clear();
                nf->erase();
                EXPECT_TRUE(nf->getXMLValue()->empty());
                EXPECT_EQ(nf->childCount(), 0);
                EXPECT_EQ(nf->getParentNode(), nf);
                EXPECT_FALSE(nf->isModified());
                EXPECT_EQ(nf->getAttributes()->head, nullptr);
                EXPECT_TRUE(nf->getValueType()->empty());
                EXPECT_TRUE(nf->getNameAttribute()->empty());
                EXPECT_EQ(nf->getUserPtr(), nullptr);
                // Lookups and getters on it and from failed lookups.
                pelkXMLNode* miss = doc.find("//missing");
                EXPECT_EQ(miss, nf);
                EXPECT_EQ(miss->find("a/b", false), nf);
                EXPECT_STREQ(miss->c_str(), "");
                EXPECT_EQ(miss->getValue(), "");
                double d = 1;
                std::string s = "x";
                EXPECT_FALSE(miss->getValue(d));
                EXPECT_FALSE(miss->getValue(s, true));
                EXPECT_EQ(miss->getAttribute("a", "f"), "f");
                EXPECT_FALSE(miss->setValue("v", true));
                EXPECT_TRUE(pelkXMLNodeIterator(miss).end());
                EXPECT_TRUE(pelkXMLNodeIterator().end());
                EXPECT_EQ(pelkXMLNodeIterator(static_cast<pelkXMLNode*>(nullptr)).second(),
                          nullptr);
                pelkXMLNodeIterator back(own);
                EXPECT_FALSE(back--);  // past the front: no node any more
                EXPECT_FALSE(back++);
                EXPECT_EQ(back.second(), nullptr);
                // The read accessors: views that are only read, and texts
                // that are already NUL-terminated, so c_str() copies nothing.
                EXPECT_STREQ(const_cast<pelkQuickString*>(miss->getNodeName())->c_str(), "");
                EXPECT_STREQ(const_cast<pelkQuickString*>(miss->getXMLValue())->c_str(), "");
                EXPECT_STREQ(const_cast<pelkQuickString*>(miss->getNameAttribute())->c_str(), "");
                EXPECT_STREQ(const_cast<pelkQuickString*>(miss->getValueType())->c_str(), "");
                EXPECT_STREQ(const_cast<pelkQuickString*>(miss->getXMLText())->c_str(), "");
                EXPECT_FALSE(miss->getNodeName()->ownsMemory);
                EXPECT_EQ(miss->getAttributes()->head, nullptr);
                EXPECT_TRUE(miss->getChildrenPtr()->isEmpty());
                pelkXMLNodeIterator end(miss);
                EXPECT_STREQ(const_cast<pelkQuickString*>(end.first())->c_str(), "");
                EXPECT_EQ(end.first()->AsString(), "");
            }
        });
    }
    // Meanwhile other threads parse and free documents: their nodes come
    // from the same pool, and their failed look-ups hand out the same node.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 300; ++i) {
                pelkXMLDoc doc;
                const char json[] = "{\"a\":{\"b\":\"c\"},\"d\":[1,2,{\"e\":null}]}";
                ASSERT_TRUE(doc.parseJSONFromCString(json, static_cast<long>(sizeof json - 1)));
                EXPECT_EQ(doc.find("a/b")->getValue(), "c");
                EXPECT_TRUE(doc.find("missing")->notFound());
                EXPECT_TRUE(doc.find("d/e/f")->getNodeName()->empty());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
}

}  // namespace
