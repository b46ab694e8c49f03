// What a node keeps out of its own block: the document's node list holds
// the nodes without a link in each, an XML element's source text is a span of the source
// until it must stand alone, and the rarely read fields lie in the block's
// cold part.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "tests/foundation/doc_test_support.h"

namespace {

// Nodes leave the list from its front, middle and back, and the list still
// appends after each (its last node must follow the erase).
TEST(DocNodeList, NodesLeaveFromAnyPlaceAndTheListStillAppends)
{
    using Names = std::vector<std::string>;
    pelkXMLDoc doc;
    pelkXMLNode* a = doc.createNode("a", true);
    pelkXMLNode* b = doc.createNode("b", true);
    pelkXMLNode* c = doc.createNode("c", true);
    pelkXMLNode* d = doc.createNode("d", true);
    EXPECT_EQ(listedNames(doc), (Names{"a", "b", "c", "d"}));
    doc.detachNode(d);  // the back
    doc.createNode("e", true);
    EXPECT_EQ(listedNames(doc), (Names{"a", "b", "c", "e"}));
    doc.detachNode(a);  // the front
    doc.detachNode(c);  // the middle
    doc.createNode("f", true);
    EXPECT_EQ(listedNames(doc), (Names{"b", "e", "f"}));
    EXPECT_EQ(doc.getNodes().length(), 3);
    for (pelkXMLNode* detached : {a, c, d})
        delete detached;  // no document holds them any more
    (void)b;
}

// Taking over another document's nodes keeps both orders, and a node
// created afterwards goes last; the other document lists nothing.
TEST(DocNodeList, MovedNodeMemoryKeepsOrderAndAppendsAfter)
{
    using Names = std::vector<std::string>;
    pelkXMLDoc host, other;
    ASSERT_TRUE(host.parseXMLFromCString("<h><i/></h>", 0));
    ASSERT_TRUE(other.parseXMLFromCString("<o><p/></o>", 0));
    EXPECT_TRUE(host.moveNodeMemory(other));
    host.createNode("n", true);
    EXPECT_EQ(listedNames(host), (Names{"h", "i", "o", "p", "n"}));
    EXPECT_EQ(other.getNodes().length(), 0);
    other.createNode("q", true);
    EXPECT_EQ(listedNames(other), (Names{"q"}));
}

// An element's text and a cached number share a slot: reading one never
// spoils the other, in either order.
TEST(ElementText, NumberReadsAndTextReadsDoNotSpoilEachOther)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><a>2.5</a><b>7.25</b></r>", 0));
    pelkXMLNode* a = doc.find("a");
    pelkXMLNode* b = doc.find("b");
    double value = 0;
    for (int read = 0; read < 2; ++read) {
        EXPECT_TRUE(a->getValue(value));
        EXPECT_EQ(value, 2.5);
    }
    EXPECT_EQ(a->getXMLText()->AsString(), "<a>2.5</a>");
    EXPECT_EQ(b->getXMLText()->AsString(), "<b>7.25</b>");
    for (int read = 0; read < 2; ++read) {
        EXPECT_TRUE(b->getValue(value));
        EXPECT_EQ(value, 7.25);
        EXPECT_TRUE(a->getValue(value));
        EXPECT_EQ(value, 2.5);
    }
    EXPECT_EQ(b->getXMLText()->AsString(), "<b>7.25</b>");
}

// A node that outlives the text it was parsed from keeps its element text:
// moved to another document, or given parsed content (operator=).
TEST(ElementText, OutlivesTheSourceItWasParsedFrom)
{
    pelkXMLDoc host;
    ASSERT_TRUE(host.parseXMLFromCString("<h/>", 0));
    {
        auto source = std::make_unique<pelkXMLDoc>();
        ASSERT_TRUE(source->parseXMLFromCString("<s><m k=\"v\">x</m></s>", 0));
        pelkXMLNode* moved = source->find("m");
        ASSERT_TRUE(host.moveNodes(moved));
        host.getRootNode()->childAdd(moved);
    }
    EXPECT_EQ(host.find("m")->getXMLText()->AsString(), "<m k=\"v\">x</m>");

    {
        auto text = std::make_unique<std::string>("<t a=\"1\"><u>9</u></t>");
        *host.getRootNode() = text->c_str();
    }
    EXPECT_EQ(host.getRootNode()->getXMLText()->AsString(), "<t a=\"1\"><u>9</u></t>");
    EXPECT_EQ(host.getRootNode()->getNodeName()->AsString(), "t");
    EXPECT_EQ(host.find("u")->getXMLText()->AsString(), "<u>9</u>");
    EXPECT_EQ(host.find("u")->getValue(), "9");
}

// JSON nodes and nodes made by hand have no element text; clearing a node
// drops it.
TEST(ElementText, OnlyParsedElementsHaveIt)
{
    pelkXMLDoc json;
    ASSERT_TRUE(json.parseJSONFromCString("{\"a\":1}", 0));
    EXPECT_EQ(json.find("a")->getXMLText()->AsString(), "");
    pelkXMLDoc xml;
    ASSERT_TRUE(xml.parseXMLFromCString("<r><a>1</a></r>", 0));
    EXPECT_EQ(xml.createNode("made", true)->getXMLText()->AsString(), "");
    pelkXMLNode* a = xml.find("a");
    a->clear();
    EXPECT_EQ(a->getXMLText()->AsString(), "");
    EXPECT_EQ(pelkXMLNode::returnNotFound()->getXMLText()->AsString(), "");
}

// Content replaced by parsed text (operator=) brings its own element text
// and number, whether the old ones were read or not, and keeps neither the
// old text nor the caller's.
TEST(ElementText, ReplacedContentBringsItsOwnTextAndNumber)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r><n>1</n><o>2</o></r>", 0));
    pelkXMLNode* n = doc.find("n");
    double value = 0;
    ASSERT_TRUE(n->getValue(value));
    EXPECT_EQ(n->getXMLText()->AsString(), "<n>1</n>");
    ASSERT_TRUE(n->getValue(value));  // cached now
    std::string replacement = "<longername x=\"y\">42.5<c>1</c></longername>";
    ASSERT_TRUE(*n = replacement.c_str());
    replacement.assign(replacement.size(), 'Z');  // the caller's text goes away
    EXPECT_EQ(n->getNodeName()->AsString(), "longername");
    EXPECT_EQ(n->getXMLText()->AsString(), "<longername x=\"y\">42.5<c>1</c></longername>");
    EXPECT_EQ(n->getValue(), "42.5");
    EXPECT_EQ(n->find("c")->getXMLText()->AsString(), "<c>1</c>");
    ASSERT_TRUE(*n = "<p>5</p>");  // its text never read
    ASSERT_TRUE(n->getValue(value));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(n->getXMLText()->AsString(), "<p>5</p>");
    pelkXMLNode* o = doc.find("o");
    ASSERT_TRUE(o->getValue(value));
    ASSERT_TRUE(*o = "<q>8</q>");
    ASSERT_TRUE(o->getValue(value));
    EXPECT_EQ(value, 8);
    EXPECT_EQ(o->getXMLText()->AsString(), "<q>8</q>");
    EXPECT_EQ(doc.AsXML(nullptr, false).find('Z'), std::string::npos);
}

// The extra record takes the slot of the element text and the cached
// number for good: made after either, it keeps the text and the number
// still reads right; a text span set after it (content replaced by parsed
// text) goes into it. Each way in to the record is tried.
TEST(ElementText, ExtraRecordTakesTheSlotWithoutLosingTextOrNumber)
{
    struct Case {
        const char* name;
        void (*makeExtra)(pelkXMLNode*);
    };
    static int owner;
    const Case cases[] = {
        {"user pointer", [](pelkXMLNode* n) { n->setUserPtr(&owner, nullptr); }},
        {"name attribute", [](pelkXMLNode* n) { n->setAttribute("name", "k"); }},
        {"value type", [](pelkXMLNode* n) { n->setValueType(pelkQuickString("double", false)); }},
        {"decoded value", [](pelkXMLNode* n) { (void)n->c_str(); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        for (const bool numberFirst : {false, true}) {
            pelkXMLDoc doc;
            ASSERT_TRUE(doc.parseXMLFromCString("<r><a>2.5</a></r>", 0));
            pelkXMLNode* a = doc.find("a");
            double value = 0;
            if (numberFirst) {
                ASSERT_TRUE(a->getValue(value));  // cached in the slot
            }
            each.makeExtra(a);
            EXPECT_EQ(a->getXMLText()->AsString(), "<a>2.5</a>");
            for (int read = 0; read < 2; ++read) {
                value = 0;
                EXPECT_TRUE(a->getValue(value));
                EXPECT_EQ(value, 2.5);
            }
            ASSERT_TRUE(a->setValue(7.25));  // a number written after
            EXPECT_TRUE(a->getValue(value));
            EXPECT_EQ(value, 7.25);
            ASSERT_TRUE(*a = "<b>9.5<c/></b>");  // a span set after
            EXPECT_EQ(a->getXMLText()->AsString(), "<b>9.5<c/></b>");
            EXPECT_TRUE(a->getValue(value));
            EXPECT_EQ(value, 9.5);
        }
    }
    pelkXMLDoc json;  // a JSON member's number, cached before the record
    ASSERT_TRUE(json.parseJSONFromCString("{\"p\":1.5}", 0));
    pelkXMLNode* p = json.find("p");
    double value = 0;
    ASSERT_TRUE(p->getValue(value));
    p->setUserPtr(&owner, nullptr);
    EXPECT_TRUE(p->getValue(value));
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(p->getUserPtr(), &owner);
    EXPECT_EQ(json.AsJSON(), "{\"p\":1.5}");
}

// A subtree's clear, erase and move take their nodes out of the document's
// list in one walk at the end: the list keeps exactly the nodes that stay,
// in their order, and a node a caller holds stays listed through it all.
TEST(DocNodeList, SubtreeEditsLeaveExactlyTheNodesThatStay)
{
    using Names = std::vector<std::string>;
    const char text[] = "<r><a><x/><y><z/></y></a><b><v/></b><c><w/></c><d/></r>";
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString(text, static_cast<long>(sizeof text - 1)));
    pelkXMLNode* root = doc.getRootNode();
    pelkXMLNode* y = root->find("a")->find("y");
    y->retain();  // held by the caller: cleared of its children, not deleted
    root->find("a")->clear();
    EXPECT_EQ(listedNames(doc), (Names{"r", "a", "y", "b", "v", "c", "w", "d"}));
    EXPECT_EQ(y->getParentNode(), nullptr);
    EXPECT_EQ(y->childCount(), 0);

    root->find("c")->erase();
    EXPECT_EQ(listedNames(doc), (Names{"r", "a", "y", "b", "v", "d"}));

    pelkXMLDoc other;
    pelkXMLNode* b = root->find("b");
    b->remove();
    ASSERT_TRUE(other.moveNodes(b));
    EXPECT_EQ(listedNames(doc), (Names{"r", "a", "y", "d"}));
    EXPECT_EQ(listedNames(other), (Names{"v", "b"}));  // children before their parent

    // The list still appends after its last node left and came back.
    root->find("d")->erase();
    doc.createNode("e", true);
    EXPECT_EQ(listedNames(doc), (Names{"r", "a", "y", "e"}));
    y->release();
}

// A name's colon (the start of its local part) is found at every place of
// names of every length, read only inside the name's own bytes.
TEST(NodeName, ColonFoundAtEveryPlaceOfEveryLength)
{
    std::vector<std::unique_ptr<char[]>> names;  // borrowed by the nodes: outlive them
    pelkXMLDoc doc;
    for (int length = 2; length <= 24; ++length) {
        // -1: no colon; otherwise a colon with a local part after it.
        for (int colon = -1; colon < length - 1; ++colon) {
            pelkXMLNode* node = doc.createNode(exactSizeName(names, length, 'n', colon));
            ASSERT_NE(node, nullptr);
            // The bytes after the colon, or all but the first without one.
            const std::string tail(
                static_cast<size_t>(colon >= 0 ? length - colon - 1 : length - 1), 'n');
            EXPECT_EQ(node->nodeNameEquals(tail.c_str(), true), colon >= 0)
                << "length " << length << ", colon at " << colon;
        }
    }
}

// A node's rarely read fields lie at a fixed distance from it in its
// block; a node made elsewhere (on the stack, inside another object, in a
// caller's buffer, or while the arguments of another node's constructor
// are worked out) keeps them apart. Every way holds every field, copies
// them, and frees them (the sanitizer builds see a leak or a stray write).
TEST(NodeColdPart, NodesMadeAnywhereKeepTheirFields)
{
    auto fill = [](pelkXMLNode& node, const std::string& tag) {
        node.setXMLValue(pelkQuickString(("v-" + tag).c_str(), true));
        node.setAttribute("k", ("a-" + tag).c_str());
        node.setValue(2.5);
        double number = 0;
        EXPECT_TRUE(node.getValue(number));
        EXPECT_EQ(number, 2.5);
        node.setXMLValue(pelkQuickString(("v-" + tag).c_str(), true));
    };
    auto check = [](pelkXMLNode& node, const std::string& tag) {
        EXPECT_EQ(node.getNodeName()->AsString(), "n-" + tag) << tag;
        EXPECT_EQ(node.getXMLValue()->AsString(), "v-" + tag) << tag;
        EXPECT_EQ(node.getAttribute("k", ""), "a-" + tag) << tag;
        EXPECT_EQ(node.getParentNode(), nullptr) << tag;
        const std::unique_ptr<pelkXMLNode> copy(new pelkXMLNode(&node, false));
        EXPECT_EQ(copy->getNodeName()->AsString(), "n-" + tag) << tag;
        EXPECT_EQ(copy->getXMLValue()->AsString(), "v-" + tag) << tag;
    };

    pelkXMLNode onStack("n-stack");
    fill(onStack, "stack");
    struct Holder {
        int before = 1;
        pelkXMLNode node{"n-member"};
        int after = 2;
    } holder;
    fill(holder.node, "member");
    alignas(pelkXMLNode) unsigned char buffer[sizeof(pelkXMLNode)];
    auto* placed = ::new (buffer) pelkXMLNode("n-placed");
    fill(*placed, "placed");
    const std::unique_ptr<pelkXMLNode> made(new pelkXMLNode("n-new"));
    fill(*made, "new");
    const std::unique_ptr<pelkXMLNode> nothrow(new (std::nothrow) pelkXMLNode("n-nothrow"));
    ASSERT_NE(nothrow, nullptr);
    fill(*nothrow, "nothrow");
    // The inner node is made between the outer one's block and its
    // constructor: each keeps its own fields.
    std::unique_ptr<pelkXMLNode> inner;
    const std::unique_ptr<pelkXMLNode> outer(
        new pelkXMLNode((inner.reset(new pelkXMLNode("n-inner")), inner.get()), true));
    fill(*inner, "inner");
    EXPECT_EQ(outer->getNodeName()->AsString(), "n-inner");
    outer->setXMLValue(pelkQuickString("outer", true));
    pelkXMLDoc doc;
    pelkXMLNode* owned = doc.createNode("n-document", true);
    fill(*owned, "document");

    check(onStack, "stack");
    check(holder.node, "member");
    EXPECT_EQ(holder.before + holder.after, 3);
    check(*placed, "placed");
    check(*made, "new");
    check(*nothrow, "nothrow");
    check(*inner, "inner");
    EXPECT_EQ(outer->getXMLValue()->AsString(), "outer");
    check(*owned, "document");
    placed->~pelkXMLNode();
}

// Nodes fill several slabs, loose ones and a document's interleaved, so
// the last blocks of a slab and the first of the next are all used; half
// are freed and made again in the freed blocks. No node's fields reach
// another's, before or after.
TEST(NodeColdPart, FullSlabsOfNodesKeepEveryField)
{
    constexpr int count = 3000;  // a few slabs of nodes
    pelkXMLDoc doc;
    pelkXMLNode* root = doc.setRootNode(doc.createNode("root", true));
    std::vector<pelkXMLNode*> owned;
    std::vector<std::unique_ptr<pelkXMLNode>> loose;
    auto name = [](const char* kind, int i) { return std::string(kind) + std::to_string(i); };
    auto makeOwned = [&](int i) {
        pelkXMLNode* node = root->createChildNode(name("d", i).c_str(), name("dv", i).c_str());
        EXPECT_NE(node, nullptr);
        return node;
    };
    auto makeLoose = [&](int i) {
        auto node = std::make_unique<pelkXMLNode>(name("l", i).c_str());
        node->setXMLValue(pelkQuickString(name("lv", i).c_str(), true));
        return node;
    };
    for (int i = 0; i < count; ++i) {
        owned.push_back(makeOwned(i));
        loose.push_back(makeLoose(i));
    }
    auto checkAll = [&] {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(owned[i]->getNodeName()->AsString(), name("d", i));
            ASSERT_EQ(owned[i]->getXMLValue()->AsString(), name("dv", i));
            ASSERT_EQ(owned[i]->getParentNode(), root);
            ASSERT_EQ(loose[i]->getNodeName()->AsString(), name("l", i));
            ASSERT_EQ(loose[i]->getXMLValue()->AsString(), name("lv", i));
        }
    };
    checkAll();
    for (int i = 0; i < count; i += 2) {
        owned[i]->erase();
        loose[i].reset();
    }
    for (int i = 0; i < count; i += 2) {
        owned[i] = makeOwned(i);
        loose[i] = makeLoose(i);
    }
    checkAll();
    EXPECT_EQ(root->childCount(), count);
}

}  // namespace
