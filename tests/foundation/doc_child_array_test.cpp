// A node's children live in one array that childAdd grows and remove
// shrinks: pointers a caller holds to the children, their names and
// values stay valid through every move of the array, and a child held
// across documents outlives the array of the document that dies first.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"

namespace {

std::string xml(pelkXMLDoc& doc) { return doc.AsXML(nullptr, false); }

void parse(pelkXMLDoc& doc, const char* text)
{
    ASSERT_TRUE(doc.parseXMLFromCString(text, static_cast<long>(std::strlen(text))));
}

std::vector<pelkXMLNode*> childrenOf(pelkXMLNode* node)
{
    std::vector<pelkXMLNode*> out;
    for (pelkXMLNodeIterator it(node); !it.end(); it++)
        out.push_back(it.second());
    return out;
}

// The list getChildrenPtr() builds, as a vector.
std::vector<pelkXMLNode*> listedChildren(pelkXMLNode* node)
{
    std::vector<pelkXMLNode*> out;
    for (const pelkArray* cell = node->getChildrenPtr(); cell; cell = cell->getNext())
        if (cell->getItem())
            out.push_back(static_cast<pelkXMLNode*>(cell->getItem()));
    return out;
}

TEST(ChildArray, GrownByChildAddAndShrunkByRemoveWhileCallerHoldsPointers)
{
    pelkXMLDoc doc;
    parse(doc, "<r><p><a>1</a><b>2</b><c>3</c></p></r>");
    pelkXMLNode* p = doc["p"];
    std::vector<pelkXMLNode*> held = childrenOf(p);
    ASSERT_EQ(held.size(), 3u);
    const pelkQuickString* firstName = held[0]->getNodeName();
    const pelkQuickString* lastValue = held[2]->getXMLValue();

    // An iterator started before the growth reads the grown list.
    pelkXMLNodeIterator walk(p);
    ASSERT_EQ(walk.second(), held[0]);
    for (int i = 0; i < 1000; ++i) {  // the array moves many times
        pelkXMLNode* added = p->createChildNode(("n" + std::to_string(i)).c_str());
        ASSERT_NE(added, nullptr);
        held.push_back(added);
    }
    EXPECT_EQ(p->childCount(), 1003);
    EXPECT_EQ(childrenOf(p), held);
    EXPECT_EQ(listedChildren(p), held);
    EXPECT_EQ(firstName, held[0]->getNodeName());
    EXPECT_EQ(lastValue, held[2]->getXMLValue());
    EXPECT_TRUE(*firstName == "a");
    walk++;
    EXPECT_EQ(walk.second(), held[1]);
    EXPECT_TRUE(*walk.first() == "b");

    // Every other child removed, from the front and from the back: each
    // still names its parent and can go back.
    std::vector<pelkXMLNode*> kept, removed;
    for (size_t i = 0; i < held.size(); ++i)
        (i % 2 ? removed : kept).push_back(held[i]);
    for (size_t i = 0; i < removed.size(); ++i)
        removed[i % 2 ? i : removed.size() - 1 - i]->remove();
    EXPECT_EQ(childrenOf(p), kept);
    EXPECT_EQ(p->childCount(), static_cast<int>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i]->getNodeChildPosition(), static_cast<int>(i));
    for (pelkXMLNode* node : removed) {
        EXPECT_EQ(node->getParentNode(), p);
        EXPECT_EQ(node->getNodeChildPosition(), -1);
    }
    EXPECT_EQ(removed[0]->getValue(), "2");
    EXPECT_EQ(p->childAt(1)->getValue(), "3");
    EXPECT_EQ(p->childAt(static_cast<int>(kept.size())), nullptr);

    // Put back in the middle and at the ends, then the parent erased
    // while the removed ones still name it.
    ASSERT_TRUE(p->childInsertAt(1, removed[0]));
    ASSERT_TRUE(p->childInsertAt(0, removed[1]));
    ASSERT_TRUE(p->childInsertAt(100000, removed[2]));
    EXPECT_EQ(p->childAt(0), removed[1]);
    EXPECT_EQ(p->childAt(2), removed[0]);
    EXPECT_EQ(p->childAt(p->childCount() - 1), removed[2]);
    EXPECT_EQ(listedChildren(p), childrenOf(p));
    p->erase();
    EXPECT_EQ(xml(doc), "<r/>");
    for (size_t i = 3; i < removed.size(); ++i)
        EXPECT_EQ(removed[i]->getParentNode(), nullptr);
}

// A document freed while another document holds one of its nodes (a child
// moved over and retained, or its root mounted): the survivor's array
// keeps no freed node, and the held node keeps working.
TEST(ChildArray, DocumentFreedWhileAnotherHoldsOneOfItsNodes)
{
    for (int order = 0; order < 2; ++order) {
        pelkXMLDoc host;
        parse(host, "<h><a/></h>");
        pelkXMLNode* h = host.getRootNode();
        pelkXMLNode* moved = nullptr;
        {
            pelkXMLDoc guest;
            parse(guest, "<g><x>7</x><y/></g>");
            moved = guest["x"];
            moved->retain();
            moved->detachFromXMLDocSource();
            ASSERT_EQ(h->childAdd(moved), moved);
            for (int i = 0; i < 40; ++i)  // the host's array moves
                h->createChildNode("z");
            if (order == 1) {
                *h + guest;
                EXPECT_EQ(guest.getRootNode()->getRefCount(), 2);
                *h - guest;  // a root must not outlive its mount
            }
        }  // guest freed
        EXPECT_EQ(h->childCount(), 42);
        EXPECT_EQ(h->childAt(1), moved);
        EXPECT_EQ(moved->getParentNode(), h);
        EXPECT_EQ(moved->getValue(), "7");
        EXPECT_EQ(host["x"], moved);
        moved->remove();
        EXPECT_EQ(h->childCount(), 41);
        ASSERT_EQ(h->childAdd(moved), moved);
        EXPECT_EQ(h->childAt(41), moved);
        host.clear();  // drops the link to the node it does not own
        EXPECT_EQ(moved->getParentNode(), nullptr);
        delete moved;
    }

    // The guest's root mounted in a host that grows after the mount; the
    // host freed first, then the guest.
    auto guest = std::make_unique<pelkXMLDoc>();
    parse(*guest, "<g><x/></g>");
    {
        pelkXMLDoc host;
        parse(host, "<h/>");
        pelkXMLNode* h = host.getRootNode();
        *h + *guest;
        for (int i = 0; i < 40; ++i)
            h->createChildNode("z");
        *h + *guest;
        EXPECT_EQ(h->childCount(), 42);
        EXPECT_EQ(h->childAt(0), guest->getRootNode());
        EXPECT_EQ(h->childAt(41), guest->getRootNode());
        EXPECT_EQ(guest->getRootNode()->getRefCount(), 3);
        *h - *guest;  // the first mount goes
        EXPECT_EQ(h->childAt(0)->getNodeName()->AsString(), "z");
        EXPECT_EQ(h->childAt(40), guest->getRootNode());
    }
    EXPECT_EQ(guest->getRootNode()->getRefCount(), 1);
    EXPECT_EQ(xml(*guest), "<g><x/></g>");
    guest.reset();
}

// A child erased from the front, the middle and the back of arrays of
// every capacity around the pool's block sizes and past them.
TEST(ChildArray, ErasedFromEveryPlaceAtEveryCapacity)
{
    for (int size : {1, 2, 3, 4, 7, 8, 15, 16, 31, 32, 63, 64, 65, 127, 128}) {
        for (int at : {0, size / 2, size - 1}) {
            pelkXMLDoc doc;
            parse(doc, "<r/>");
            pelkXMLNode* root = doc.getRootNode();
            for (int i = 0; i < size; ++i)
                root->createChildNode(("c" + std::to_string(i)).c_str());
            root->childAt(at)->erase();
            ASSERT_EQ(root->childCount(), size - 1);
            int k = 0;
            for (int i = 0; i < size; ++i) {
                if (i != at) {
                    ASSERT_EQ(root->childAt(k++)->getNodeName()->AsString(),
                              "c" + std::to_string(i))
                        << size << " " << at;
                }
            }
            EXPECT_EQ(doc.getNodes().length(), size);
        }
    }
}

}  // namespace
