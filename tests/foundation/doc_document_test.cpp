/*
 * Exercises how a document holds its nodes: making them, listing them, copying them, handing them
 * to a caller or another document, and letting them go. A reference count decides who must free a
 * node, since a clear drops the document's hold and a node the caller retained or detached is then
 * the caller's to delete. Several tests overwrite and free their source text before reading
 * results, so a node still pointing into it would show. The rest cover the not-found node, error
 * reporting and one process-wide default that has to be put back.
 */
#include "foundation/doc/doc_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/foundation/doc_test_support.h"

namespace {

// A node starts as a leaf with a count of 1. Becoming the document's root or gaining a first child
// changes its type, though a root with children still reports itself as root.
TEST(XMLDoc, CreatesAndOwnsNodes)
{
    pelkXMLDoc doc;
    EXPECT_EQ(doc.getRootNode(), nullptr);
    EXPECT_TRUE(doc.getClearReceivers());
    EXPECT_STREQ(doc.getDocName(), "");
    pelkXMLNode* root = doc.createNode("root", false);
    pelkXMLNode* child = doc.createNode("child", true);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getRefCount(), 1);
    EXPECT_EQ(root->getXMLDoc(), &doc);
    EXPECT_EQ(root->getNodeType(), xmlNodeLeaf);
    EXPECT_EQ(doc.setRootNode(root), root);
    EXPECT_EQ(root->getNodeType(), xmlNodeRoot);
    EXPECT_EQ(root->childAdd(child), child);
    EXPECT_EQ(child->getParentNode(), root);
    EXPECT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->childAt(0), child);
    // An index past the last child gives null instead of failing.
    EXPECT_EQ(root->childAt(1), nullptr);
    EXPECT_EQ(root->getNodeType(), xmlNodeRoot);  // a root stays a root

    pelkXMLNode* leaf = doc.createNode("leaf", false);
    child->childAdd(leaf);
    EXPECT_EQ(child->getNodeType(), xmlNodeBranch);
    // The chain is root, child, leaf, so taking root as a child of leaf would close a loop. The
    // refusal returns null and leaves the three listed nodes as they were.
    EXPECT_EQ(leaf->childAdd(root), nullptr);  // no cycles
    EXPECT_EQ(doc.getNodes().length(), 3);
}

// retain() lifts the count from 1 to 2 and clear() takes back the document's share, which leaves
// 1.
TEST(XMLDoc, ClearKeepsARetainedNode)
{
    pelkXMLDoc doc;
    pelkXMLNode* kept = doc.createNode("kept", true);
    doc.createNode("gone", true);
    kept->retain();
    doc.clear();
    EXPECT_EQ(doc.getNodes().length(), 0);
    EXPECT_EQ(kept->getRefCount(), 1);
    EXPECT_EQ(kept->getNodeName()->AsString(), "kept");
    // The cleared document no longer lists this node, so nothing else would free it.
    delete kept;
}

// After a detach the caller owns the node. A move of node memory instead changes the owner:
// "three" and the incoming "two" make 2 in b, and each moved node must name b as its document.
TEST(XMLDoc, DetachAndMoveNodeMemory)
{
    pelkXMLDoc a, b;
    pelkXMLNode* one = a.createNode("one", true);
    pelkXMLNode* two = a.createNode("two", true);
    EXPECT_EQ(a.detachNode(one), 0);
    EXPECT_EQ(a.getNodes().length(), 1);
    delete one;
    b.createNode("three", true);
    EXPECT_TRUE(b.moveNodeMemory(a));
    EXPECT_EQ(a.getNodes().length(), 0);
    EXPECT_EQ(b.getNodes().length(), 2);
    EXPECT_EQ(two->getXMLDoc(), &b);
}

// getNodes() keeps its list between calls: each change of the nodes a
// document holds shows in the next call, one that keeps their number (one
// out, one in) too, and a caller that shortened the list gets it whole
// again. Read by index at every step, as a caller's loop may, it gives the
// same nodes as a walk.
TEST(XMLDoc, NodeListFollowsEveryChangeBetweenCalls)
{
    using Names = std::vector<std::string>;
    pelkXMLDoc doc, other;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><a/><b/></r>", 0));
    pelkArray* list = &doc.getNodes();
    EXPECT_EQ(&doc.getNodes(), list);
    pelkXMLNode* r = doc.getRootNode();
    pelkXMLNode* b = doc.find("b");
    pelkXMLNode* c = nullptr;
    // Expected names are given for both documents, because a change in one can add to or take from
    // the other.
    struct Step {
        const char* name;
        std::function<void()> change;
        Names doc, other;
    };
    // The steps build on one another: each starts from the lists the previous one left, and c, set
    // in the second step, is used by a later one. Reordering them or dropping one invalidates the
    // expectations that follow.
    const Step steps[] = {
        {"nothing", [] {}, {"r", "a", "b"}, {}},
        {"one out, one in",
         [&] {
             // Erasing a and creating c keeps the length at 3, so a list refreshed only on a
             // change of length would still show a.
             doc.find("a")->erase();
             c = r->createChildNode("c");
         },
         {"r", "b", "c"},
         {}},
        {"the caller shortened it", [&] { doc.getNodes().pop_front(); }, {"r", "b", "c"}, {}},
        {"moved out", [&] { other.moveNodes(c); }, {"r", "b"}, {"c"}},
        {"all moved in", [&] { doc.moveNodeMemory(other); }, {"r", "b", "c"}, {}},
        {"named for the other", [&] { b->setXMLDoc(&other); }, {"r", "c"}, {"b"}},
        {"parsed again", [&] { doc.parseXMLFromCString("<x/>", 0); }, {"x"}, {"b"}},
        {"parsed again, as many nodes", [&] { doc.parseXMLFromCString("<y/>", 0); }, {"y"}, {"b"}},
        {"cleared", [&] { doc.clear(); }, {}, {"b"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(listedNames(doc), step.doc);
        EXPECT_EQ(listedNames(other), step.other);
        Names byIndex;
        // The loop asks for the list anew on every pass, so repeated calls with no change between
        // them must also give stable results.
        for (int i = 0; i < doc.getNodes().length(); ++i)
            byIndex.push_back(
                static_cast<pelkXMLNode*>(doc.getNodes().at(i))->getNodeName()->AsString());
        EXPECT_EQ(byIndex, step.doc);
        EXPECT_EQ(&doc.getNodes(), list);
    }
}

// A detached node stays in the tree and may outlive its document: its
// child list must not lean on the children the document frees.
TEST(XMLDoc, DetachedNodeOutlivesItsDocument)
{
    pelkXMLNode* kept = nullptr;
    {
        pelkXMLDoc doc;
        // An array, not a pointer, so that sizeof gives the text's size; the 1 taken off is the
        // closing null.
        const char text[] = "<r><a><b/><c/><d/></a><e/></r>";
        ASSERT_TRUE(doc.parseXMLFromCString(text, static_cast<long>(sizeof text - 1)));
        kept = doc["a"];
        EXPECT_EQ(doc.detachNode(kept), 0);
        EXPECT_EQ(kept->childCount(), 3);
        EXPECT_EQ(doc.find("e")->getParentNode(), doc.getRootNode());
    }
    // Only the count is read here. The three children went with the document, so following
    // childAt() would reach freed nodes.
    EXPECT_EQ(kept->childCount(), 3);
    delete kept;
}

// A child list holding both the children's own cells and cells it made
// (an insertion, a mount) is emptied before the nodes are freed.
TEST(XMLDoc, ClearFreesListsOfLentAndOwnCells)
{
    pelkXMLDoc guest;
    ASSERT_TRUE(guest.parseXMLFromCString("<g><h/></g>", 11));
    {
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString("<r><a/><b/><c/></r>", 20));
        pelkXMLNode* root = doc.getRootNode();
        EXPECT_TRUE(root->childInsertAt(1, doc.createNode("x", true)));
        *root->find("c") + guest;
        // The insertion makes a, x, b, c. The guest hangs under c and so adds nothing to the
        // root's own count.
        EXPECT_EQ(root->childCount(), 4);
        EXPECT_EQ(root->childAt(1)->getNodeName()->AsString(), "x");
        EXPECT_EQ(root->find("c/g/h")->found(), true);
    }
    // The mount held the guest's root once more; the host's end must give that hold back without
    // deleting the root.
    EXPECT_EQ(guest.getRootNode()->getRefCount(), 1);
}

// The second argument of the copying createNode picks between a full copy (false) and the shape
// alone (true). The shape keeps the name, value type, attributes and array flag, but not the
// value, modified flag or JSON type.
TEST(XMLDoc, NodeCopiesOwnTheirTexts)
{
    pelkXMLDoc doc;
    char* text = static_cast<char*>(std::malloc(32));
    std::strcpy(text, "nameidvaluetype");
    pelkQuickString name, key, value, type;
    // The four strings are cut from one 15-character buffer by offset and length: name at 0, id at
    // 4, value at 6 and type at 11.
    name.assignCString(text, 4);
    key.assignCString(text + 4, 2);
    value.assignCString(text + 6, 5);
    type.assignCString(text + 11, 4);
    pelkXMLNode* source = doc.createNode(name);
    source->setAttribute(key, value);
    source->setAttribute(pelkQuickString("name", false), value);
    source->setXMLValue(value);
    source->setValueType(type);
    source->setJSONType(pelkXMLNode::jsonString);
    source->setIsArray(true);
    source->setModifiedFlag(true);

    pelkXMLNode* full = doc.createNode(source, false);
    pelkXMLNode* shape = doc.createNode(source, true);
    // Overwriting before freeing makes a borrowed text read as x's even where the freed memory
    // stays readable. The checks below therefore read the two copies and not source.
    std::memset(text, 'x', 15);
    std::free(text);

    for (pelkXMLNode* copy : {full, shape}) {
        EXPECT_EQ(copy->getNodeName()->AsString(), "name");
        EXPECT_EQ(copy->getValueType()->AsString(), "type");
        EXPECT_EQ(copy->getAttributes()->find("id")->value.AsString(), "value");
        EXPECT_EQ(copy->getNameAttribute()->AsString(), "value");
        EXPECT_TRUE(copy->isArray());
        EXPECT_EQ(copy->getParentNode(), nullptr);
        EXPECT_EQ(copy->childCount(), 0);
    }
    EXPECT_EQ(full->getXMLValue()->AsString(), "value");
    EXPECT_TRUE(full->isModified());
    EXPECT_TRUE(full->isJSONTypeSet());
    EXPECT_TRUE(shape->getXMLValue()->empty());
    EXPECT_FALSE(shape->isModified());
    EXPECT_FALSE(shape->isJSONTypeSet());
}

// Marking low also marks mid and top above it, while clearing low leaves mid marked: the flag
// travels upward when set, not when cleared.
TEST(XMLDoc, ModifiedFlag)
{
    pelkXMLDoc doc;
    pelkXMLNode* top = doc.createNode("top", false);
    pelkXMLNode* mid = doc.createNode("mid", false);
    pelkXMLNode* low = doc.createNode("low", false);
    top->childAdd(mid);
    mid->childAdd(low);
    low->setModifiedFlag(true, false);
    EXPECT_TRUE(top->isModified() && mid->isModified() && low->isModified());
    low->setModifiedFlag(false, true);
    EXPECT_FALSE(low->isModified());
    EXPECT_TRUE(mid->isModified());
}

// The not-found node is what a failed lookup can return without a null check, so it must ignore
// every change made through it; otherwise one caller's write would show up in another's failed
// lookup.
TEST(XMLDoc, NotFoundNodeRefusesEverything)
{
    pelkXMLDoc doc;
    pelkXMLNode* nf = pelkXMLNode::returnNotFound();
    EXPECT_TRUE(nf->notFound());
    EXPECT_FALSE(nf->found());
    // It is its own parent, so a walk up the parents that stops only at null would not end here.
    EXPECT_EQ(nf->getParentNode(), nf);
    EXPECT_EQ(doc.setRootNode(nf), nullptr);
    EXPECT_EQ(doc.getRootNode(), nullptr);
    EXPECT_EQ(doc.detachNode(nf), -1);
    pelkXMLNode* real = doc.createNode("real", false);
    EXPECT_EQ(real->childAdd(nf), nullptr);
    EXPECT_EQ(nf->childAdd(real), nullptr);
    // Naming it as a parent leaves the real node with no parent.
    real->setParentNode(nf);
    EXPECT_EQ(real->getParentNode(), nullptr);

    pelkQuickString text("x", false);
    // The setters are chained, so even a refused one has to return a node for the next call.
    nf->setXMLValue(text)->setValueType(text)->setJSONType(pelkXMLNode::jsonString);
    nf->setAttribute(text, text)->setIsArray(true)->setNodeType(xmlNodeRoot)->setXMLDoc(&doc);
    nf->setModifiedFlag(true);
    nf->retain();
    nf->setParentNode(real);
    EXPECT_TRUE(nf->getXMLValue()->empty());
    EXPECT_TRUE(nf->getValueType()->empty());
    EXPECT_FALSE(nf->isJSONTypeSet());
    EXPECT_EQ(nf->getAttributes()->head, nullptr);
    EXPECT_FALSE(nf->isArray());
    EXPECT_FALSE(nf->isModified());
    EXPECT_EQ(nf->getNodeType(), xmlNodeLeaf);
    EXPECT_EQ(nf->getXMLDoc(), nullptr);
    // The retain() above was ignored too: the count stays at 0.
    EXPECT_EQ(nf->getRefCount(), 0);
    EXPECT_EQ(nf->getParentNode(), nf);
    EXPECT_EQ(nf->childCount(), 0);
}

TEST(XMLDoc, ErrorNames)
{
    pelkXMLDoc doc;
    EXPECT_STREQ(doc.getErrorEnumString(), "OK");
    struct Case {
        int code;
        const char* name;
    };
    // Codes 1 to 11 have names; 12 and -1 lie just outside the range on either side and must fall
    // back to "Unknown".
    const Case cases[] = {{1, "NO_MEMORY"},
                          {2, "SOURCE_INVALID"},
                          {3, "PARSE_UNEXPECTED_CLOSE_TAG"},
                          {4, "PARSE_OPEN_TAG_EXPECTED"},
                          {5, "PARSE_CLOSE_TAG_MALFORMED"},
                          {6, "PARSE_COMMENT_ERROR"},
                          {7, "PARSE_ATTRIBUTE_EXPECTED"},
                          {8, "PARSE_VALUE_EXPECTED"},
                          {9, "PARSE_NAME_INVALID"},
                          {10, "PARSE_JSON_MALFORMED"},
                          {11, "PARSE_DOCTYPE_MALFORMED"},
                          {12, "Unknown"},
                          {-1, "Unknown"}};
    for (const Case& c : cases) {
        doc.setError(static_cast<pelkXMLDoc::errorCode>(c.code), "text");
        EXPECT_STREQ(doc.getErrorEnumString(), c.name) << c.code;
        EXPECT_EQ(doc.getErrorCode(), c.code);
        EXPECT_STREQ(doc.getErrorDesc(), "text");
    }
    doc.setError(pelkXMLDoc::PARSE_JSON_MALFORMED, "JSON malformed");
    // Line, column and offset are 0 because the error was set by hand, with no parse to supply a
    // position.
    EXPECT_EQ(doc.getErrorDescVerbose(),
              "Error Code:  10\nError String:PARSE_JSON_MALFORMED\nError Line:  0\nError Col:   0"
              "\nError Offset:0\nDescription: JSON malformed");
    doc.clear();
    EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::OK);
    EXPECT_STREQ(doc.getErrorDesc(), "");
}

// A text of several megabytes: its copy and the nodes' slabs are large
// blocks faulted in at once; the copy outlives the caller's text.
TEST(XMLDoc, LargeCopiedTextSurvivesTheCaller)
{
    // With 200000 items the digits come to 1088890 characters and the rest to about 1.4 million,
    // so the text is roughly 2.49 million bytes, above the 2097152 checked below. Lowering the
    // count could fail that check.
    constexpr int items = 200000;
    auto* text = new std::string("{\"a\":[");
    for (int i = 0; i < items; ++i)
        *text += (i ? ",{\"x\":" : "{\"x\":") + std::to_string(i) + "}";
    *text += "]}";
    ASSERT_GT(text->size(), 2u << 20);
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(text->data(), static_cast<long>(text->size())));
    std::memset(text->data(), ' ', text->size());
    delete text;
    ASSERT_EQ(doc.getRootNode()->childCount(), items);
    long last = 0;
    // Positions in a path count from 1, so a[200000] is the last item, whose x is 199999.
    EXPECT_TRUE(doc.find("a[200000]/x")->getValue(last));
    EXPECT_EQ(last, items - 1);
    // One root, plus two nodes per item: the array member and its x. The array adds no node of its
    // own, which is why its members are direct children of the root.
    EXPECT_EQ(doc.getNodes().length(), 1 + 2 * items);
}

TEST(XMLDoc, CopyOnAssignmentDefault)
{
    EXPECT_TRUE(pelkXMLDoc::getCopyOnAssignmentDefault());
    pelkXMLDoc::setCopyOnAssignmentDefault(false);
    EXPECT_FALSE(pelkXMLDoc::getCopyOnAssignmentDefault());
    // The default is shared by the whole process, so it is restored for the tests that run later.
    // The checks above use EXPECT, which carries on after a failure, so this line is still
    // reached.
    pelkXMLDoc::setCopyOnAssignmentDefault(true);
}

}  // namespace
