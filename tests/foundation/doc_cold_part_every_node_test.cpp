// Nodes made every way (in a document, by new, on the stack, inside
// another object, in a caller's buffer) keep their rarely read fields
// through the edits that link them into a document's tree and the
// document's clear, erase and moves; the sanitizer builds see any stray
// read or write of a cold part that is not the node's.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/doc/doc_document.h"

namespace {

std::string nameOf(pelkXMLNode* node) { return node->getNodeName()->AsString(); }
std::string valueOf(pelkXMLNode* node) { return node->getXMLValue()->AsString(); }

// A caller's nodes (made outside any document) linked into a document's
// tree, with document nodes below them, outlive the document's clear or
// the erase of their parent: each keeps its name and value and loses its
// parent link, and goes when its caller says, in any order.
TEST(NodeColdPartEveryNode, CallersNodesLinkedIntoADocumentOutliveItsEdits)
{
    for (const int edit : {0, 1, 2}) {  // clear, erase the root, the document goes
        SCOPED_TRACE(edit);
        auto doc = std::make_unique<pelkXMLDoc>();
        ASSERT_TRUE(doc->parseXMLFromCString("<r a=\"1\"><x>1</x></r>", 0));
        pelkXMLNode* root = doc->getRootNode();

        pelkXMLNode onStack("stack");
        struct Holder {
            long before = 7;
            pelkXMLNode node{"member"};
            long after = 9;
        } holder;
        alignas(pelkXMLNode) unsigned char buffer[sizeof(pelkXMLNode)];
        auto* placed = ::new (buffer) pelkXMLNode("placed");
        auto* made = new pelkXMLNode("made");
        auto* nothrow = new (std::nothrow) pelkXMLNode("nothrow");
        ASSERT_NE(nothrow, nullptr);
        pelkXMLNode* callers[] = {&onStack, &holder.node, placed, made, nothrow};
        for (pelkXMLNode* node : callers) {
            node->setXMLValue(pelkQuickString(("v-" + nameOf(node)).c_str(), true));
            node->setAttribute("k", nameOf(node).c_str());
            ASSERT_EQ(root->childAdd(node), node);
            ASSERT_EQ(node->getParentNode(), root);
            pelkXMLNode* below = doc->createNode("below", true);
            below->setXMLValue(pelkQuickString("b", true));
            EXPECT_EQ(node->childAdd(below), below);
        }
        EXPECT_NE(doc->AsXML("", false).find("<placed k=\"placed\">v-placed<below>b</below>"),
                  std::string::npos);

        if (edit == 0)
            doc->clear();
        else if (edit == 1)
            root->erase();
        else
            doc.reset();
        for (pelkXMLNode* node : callers) {
            EXPECT_EQ(nameOf(node), valueOf(node).substr(2));
            EXPECT_EQ(node->getAttribute("k", ""), nameOf(node));
            EXPECT_EQ(node->getParentNode(), nullptr) << nameOf(node);
        }
        EXPECT_EQ(holder.before + holder.after, 16);
        delete nothrow;
        placed->~pelkXMLNode();
        delete made;
    }
}

// A caller's node named by a document takes parsed content (operator= with
// text) and is copied, its copies made every way; a node made while the
// arguments of another's constructor are worked out (on the stack or by
// new), or after such arguments threw, keeps its fields too.
TEST(NodeColdPartEveryNode, CallersNodesTakeContentAndCopiesAreMadeEveryWay)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r/>", 0));
    pelkXMLNode onStack("s");
    onStack.setXMLDoc(&doc);
    ASSERT_TRUE(onStack = "<a x=\"1\" name=\"nm\">t<b>u</b><c/></a>");
    EXPECT_EQ(nameOf(&onStack), "a");
    EXPECT_EQ(onStack.getAttribute("x", ""), "1");
    EXPECT_EQ(onStack.getNameAttribute()->AsString(), "nm");
    ASSERT_EQ(onStack.childCount(), 2);
    EXPECT_EQ(onStack.childAt(0)->getParentNode(), &onStack);
    EXPECT_EQ(valueOf(onStack.childAt(0)), "u");

    const pelkXMLNode stackCopy(&onStack, false);
    std::unique_ptr<pelkXMLNode> newCopy(new pelkXMLNode(&onStack, true));
    pelkXMLNode* docCopy = doc.createNode(&onStack, false);
    pelkXMLNode* deepCopy = doc.copyNodes(&onStack, false);
    for (const pelkXMLNode* copy :
         {&stackCopy, const_cast<const pelkXMLNode*>(newCopy.get()),
          const_cast<const pelkXMLNode*>(docCopy), const_cast<const pelkXMLNode*>(deepCopy)})
        EXPECT_EQ(copy->getNodeName()->AsString(), "a");
    ASSERT_EQ(deepCopy->childCount(), 2);
    EXPECT_EQ(valueOf(deepCopy->childAt(0)), "u");

    // The temporary lies on the stack between the block and the
    // constructor of the node made from its name.
    std::unique_ptr<pelkXMLNode> fromTemporary(
        new pelkXMLNode(*pelkXMLNode(pelkQuickString("tmp", true)).getNodeName()));
    EXPECT_EQ(nameOf(fromTemporary.get()), "tmp");
    auto thrower = []() -> const char* { throw std::runtime_error("argument"); };
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(std::unique_ptr<pelkXMLNode>(new pelkXMLNode(thrower())), std::runtime_error);
    pelkXMLNode afterThrow("after");
    std::unique_ptr<pelkXMLNode> madeAfterThrow(new pelkXMLNode("made-after"));
    for (pelkXMLNode* node : {&afterThrow, madeAfterThrow.get(), fromTemporary.get()}) {
        node->setXMLValue(pelkQuickString("v", true));
        EXPECT_EQ(valueOf(node), "v");
    }
    onStack.clear();  // its parsed children are the document's
    onStack.setXMLDoc(nullptr);
}

// Nodes a document holds move to another document, with a caller's node
// in the middle of the subtree; every node keeps its fields, and both
// documents go in either order.
TEST(NodeColdPartEveryNode, MovesAcrossDocumentsKeepEveryField)
{
    for (const bool targetFirst : {false, true}) {
        auto from = std::make_unique<pelkXMLDoc>();
        auto to = std::make_unique<pelkXMLDoc>();
        ASSERT_TRUE(from->parseJSONFromCString("{\"a\":{\"b\":[1,2],\"c\":{\"d\":\"x\"}}}", 0));
        pelkXMLNode* a = from->getRootNode()->find("a");
        ASSERT_TRUE(a->found());
        pelkXMLNode middle("middle");
        ASSERT_EQ(a->childAdd(&middle), &middle);
        pelkXMLNode* deep = from->createNode("deep", true);
        deep->setXMLValue(pelkQuickString("d", true));
        ASSERT_EQ(middle.childAdd(deep), deep);
        ASSERT_TRUE(to->moveNodes(a));
        to->setRootNode(a);
        EXPECT_EQ(a->getXMLDoc(), to.get());
        EXPECT_EQ(to->AsXML("", false),
                  "<a><b>1</b><b>2</b><c><d>x</d></c><middle><deep>d</deep></middle></a>");
        if (targetFirst)
            to.reset();
        from.reset();
        EXPECT_EQ(nameOf(&middle), "middle");
        to.reset();
    }
}

}  // namespace
