// A node's slot (extra record, element text span or cached number) through
// every edit that copies, replaces, mounts or clears a node, and the JSON
// parser's nodes (array siblings' name marks, modified marks, failed parses).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"

namespace {

double numberOf(pelkXMLNode* node)
{
    double value = -1;
    EXPECT_TRUE(node->getValue(value));
    return value;
}

// Every node of `node`'s subtree, depth first.
void eachNode(pelkXMLNode* node, const std::function<void(pelkXMLNode*)>& visit)
{
    visit(node);
    for (int i = 0; i < node->childCount(); ++i)
        eachNode(node->childAt(i), visit);
}

bool isScalar(pelkXMLNode::JSONType type)
{
    switch (type) {
    case pelkXMLNode::jsonString:
    case pelkXMLNode::jsonEscapedString:
    case pelkXMLNode::jsonNull:
    case pelkXMLNode::jsonBoolean:
    case pelkXMLNode::jsonInteger:
    case pelkXMLNode::jsonReal: return true;
    default: return false;
    }
}

// Each edit that copies or carries a node, after its number was cached and
// after an extra record took the slot: the number, the element text and the
// record's fields read right, and nothing leaks (sanitizer builds).
TEST(SlotThroughEdits, CopiesAndMovesKeepNumberTextAndRecord)
{
    static int owner;
    struct Step {
        const char* name;
        void (*make)(pelkXMLNode*);
    };
    const Step records[] = {
        {"none", [](pelkXMLNode*) {}},
        {"number only", [](pelkXMLNode* n) { (void)numberOf(n); }},
        {"user pointer",
         [](pelkXMLNode* n) {
             (void)numberOf(n);
             n->setUserPtr(&owner, nullptr);
         }},
        {"value type",
         [](pelkXMLNode* n) {
             (void)numberOf(n);
             n->setValueType(pelkQuickString("double", false));
         }},
        {"name attribute", [](pelkXMLNode* n) { n->setAttribute("name", "k"); }},
        {"text taken out",
         [](pelkXMLNode* n) {
             (void)n->getXMLText();
             (void)numberOf(n);
         }},
    };
    for (const Step& record : records) {
        SCOPED_TRACE(record.name);
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString("<r><s><a>2.5</a></s><t/></r>", 0));
        pelkXMLNode* a = doc.find("s/a");
        record.make(a);
        EXPECT_EQ(a->getXMLText()->AsString(), "<a>2.5</a>");
        EXPECT_EQ(numberOf(a), 2.5);

        // A copy in the same document and in another.
        pelkXMLNode* t = doc.find("t");
        ASSERT_NE(pelkXMLNode::copyNodes(t, doc.find("s"), false), nullptr);
        pelkXMLNode* copied = doc.find("t/s/a");
        ASSERT_TRUE(copied->found());
        EXPECT_EQ(numberOf(copied), 2.5);
        EXPECT_EQ(numberOf(copied), 2.5);
        pelkXMLDoc other;
        pelkXMLNode* apart = other.copyNodes(a, false);
        ASSERT_NE(apart, nullptr);
        EXPECT_EQ(numberOf(apart), 2.5);

        // A sibling made after the model, and a path made by copying.
        pelkXMLNode* sibling = doc.find("s")->cloneSibling(a);
        ASSERT_NE(sibling, nullptr);
        EXPECT_EQ(numberOf(a), 2.5);
        (void)doc.getRootNode()->createNode("s/a[1]");

        // Replaced content: parsed XML, then JSON, each after a number read.
        ASSERT_TRUE(*a = "<b>9.5<c/></b>");
        EXPECT_EQ(a->getXMLText()->AsString(), "<b>9.5<c/></b>");
        EXPECT_EQ(numberOf(a), 9.5);
        {
            std::string json = "{\"v\":[1.25,{\"w\":4}],\"x\":3}";
            ASSERT_TRUE(*a = json.c_str());
            json.assign(json.size(), '#');  // the caller's text goes away
        }
        a = doc.find("s")->childAt(0);  // named after the parsed root now
        EXPECT_EQ(numberOf(a->find("x")), 3);
        EXPECT_EQ(numberOf(a->find("v")), 1.25);
        EXPECT_TRUE(a->getXMLText()->empty());

        // Mounted in another document and taken out again.
        pelkXMLDoc host;
        ASSERT_TRUE(host.parseXMLFromCString("<h><m/></h>", 0));
        pelkXMLNode* m = host.find("m");
        ASSERT_NE(*m + doc, nullptr);
        EXPECT_EQ(numberOf(host.find("m/r/t/s/a")), 2.5);
        ASSERT_NE(*m - doc, nullptr);

        // Moved to another document, then that document's source dropped.
        pelkXMLDoc target;
        ASSERT_TRUE(target.parseXMLFromCString("<z/>", 0));
        pelkXMLNode* moving = doc.find("t/s");
        ASSERT_TRUE(moving->detachFromXMLDocSource());
        ASSERT_TRUE(target.moveNodes(moving));
        target.getRootNode()->childAdd(moving);
        doc.clear();
        EXPECT_EQ(numberOf(target.find("s/a")), 2.5);
    }
}

// The text span of a node whose record came first (a name attribute out of
// the parse, a value type from xsi:type) lands in the record; reading a
// number from such a node never caches it over the record.
TEST(SlotThroughEdits, ParsedRecordsHoldTheElementText)
{
    const char* text = "<r><a name=\"n\">1.5</a><b xmlns:xsi=\"x\" xsi:type=\"xsd:double\">2.5</b>"
                       "<c  >3.5</c><d q=\"1\">4.5</d></r>";
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString(text, 0));
    const struct {
        const char* path;
        const char* text;
        double value;
    } cases[] = {
        {"a", "<a name=\"n\">1.5</a>", 1.5},
        {"b", "<b xmlns:xsi=\"x\" xsi:type=\"xsd:double\">2.5</b>", 2.5},
        {"c", "<c  >3.5</c>", 3.5},
        {"d", "<d q=\"1\">4.5</d>", 4.5},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path);
        pelkXMLNode* node = doc.find(each.path);
        ASSERT_TRUE(node->found());
        for (int read = 0; read < 3; ++read)
            EXPECT_EQ(numberOf(node), each.value);
        EXPECT_EQ(node->getXMLText()->AsString(), each.text);
        node->setUserPtr(&doc, nullptr);
        EXPECT_EQ(numberOf(node), each.value);
        EXPECT_EQ(node->getXMLText()->AsString(), each.text);
        EXPECT_EQ(node->getUserPtr(), &doc);
    }
    EXPECT_EQ(doc.find("a")->getNameAttribute()->AsString(), "n");
    EXPECT_EQ(doc.find("b")->getValueType()->AsString(), "double");
}

// JSON array siblings share their model's name and its marks: a prefixed
// name still matches by its local part, for scalars, objects and nested
// arrays, at the root and below, and the document writes back as it came
// (a root array under its "anon" node).
TEST(SlotThroughEdits, ArraySiblingsMatchByFullAndLocalName)
{
    const struct {
        const char* json;
        const char* name;
        const char* local;
        int count;
        const char* written;
    } cases[] = {
        {"{\"ns:p\":[1,2,3]}", "ns:p", "p", 3, nullptr},
        {"{\"ns:q\":[{\"x\":1},{\"x\":2},{\"x\":3}]}", "ns:q", "q", 3, nullptr},
        {"{\"ns:r\":[[1,2],[3]]}", "anon", "anon", 3, "{\"ns:r\":[{\"anon\":[1,2,3]}]}"},
        {"{\"o\":[{\"x\":1},{\"x:y\":[1,2]}]}", "x:y", "y", 2, nullptr},
        {"{\"a:b:c\":[true,null,\"t\"]}", "a:b:c", "b:c", 3, nullptr},
        {"[1,2,3]", "anon", "anon", 3, "{\"anon\":[1,2,3]}"},
        {"[{\"k:x\":1},{\"k:x\":2}]", "k:x", "x", 2, "{\"anon\":[{\"k:x\":1},{\"k:x\":2}]}"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.json);
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseJSONFromCString(each.json, 0));
        std::vector<pelkXMLNode*> named;
        eachNode(doc.getRootNode(), [&](pelkXMLNode* node) {
            if (node->getNodeName()->AsString() == each.name)
                named.push_back(node);
        });
        EXPECT_EQ(static_cast<int>(named.size()), each.count);
        for (pelkXMLNode* node : named) {
            EXPECT_TRUE(node->nodeNameEquals(each.name, false));
            EXPECT_TRUE(node->nodeNameEquals(each.local, true));
            EXPECT_FALSE(node->nodeNameEquals("zz", true));
        }
        EXPECT_EQ(doc.AsJSON(), each.written ? each.written : each.json);
    }
}

// After a JSON parse a node is modified exactly when its subtree holds a
// scalar the parse stored: every ancestor of a value, no empty object.
TEST(SlotThroughEdits, ParsedModifiedMarksEveryAncestorOfAValue)
{
    for (const char* json : {
             "{\"a\":1}",
             "{\"a\":{}}",
             "{\"a\":{\"b\":{\"c\":{}}},\"d\":{\"e\":[]}}",
             "{\"a\":{\"b\":{\"c\":\"x\"}},\"d\":{}}",
             "{\"a\":[1,2,3],\"b\":[]}",
             "{\"a\":[{\"x\":1},{\"y\":{}},{\"z\":{\"w\":2}}]}",
             "{\"a\":[[1,2],[3],[]],\"b\":[[{}]]}",
             "{\"a\":[{},{}],\"b\":{\"c\":[{\"d\":null}]}}",
             "[1,[2,[3,[4]]]]",
             "[{\"a\":{\"b\":[true]}},{\"c\":{}}]",
         }) {
        SCOPED_TRACE(json);
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseJSONFromCString(json, 0));
        std::function<bool(pelkXMLNode*)> holdsValue = [&](pelkXMLNode* node) {
            bool any = node->isJSONTypeSet() && isScalar(node->getJSONType());
            for (int i = 0; i < node->childCount(); ++i)
                any = holdsValue(node->childAt(i)) || any;
            return any;
        };
        eachNode(doc.getRootNode(), [&](pelkXMLNode* node) {
            EXPECT_EQ(node->isModified(), holdsValue(node)) << node->getPath();
        });
    }
}

// A parse that fails half-way frees what it made (sanitizer builds report
// a leak), and the document takes a good parse afterwards.
TEST(SlotThroughEdits, FailedParsesFreeTheirNodes)
{
    for (const char* text : {
             "{\"a\":[1,2,{\"b\":[3,4,",
             "{\"a\":[1,2],\"a\":{\"x\":1},\"@name\":\"k\",\"b\":",
             "{\"a\":1 2}",
             "{\"ns:a\":[{\"x\":1},{\"x\":2},3,",
             "<r><a name=\"n\" xmlns:xsi=\"x\" xsi:type=\"q:Long\">1</a><b>2</b><c>",
             "<r><a>1</a></b>",
             "<r><a name=\"n\">1</a><b name=\"m\"",
         }) {
        SCOPED_TRACE(text);
        pelkXMLDoc doc;
        (void)doc.parseXMLFromCString(text, 0);
        if (doc.getRootNode()) {
            eachNode(doc.getRootNode(), [](pelkXMLNode* node) {
                double value = 0;
                (void)node->getValue(value);
                (void)node->getXMLText();
            });
        }
        ASSERT_TRUE(doc.parseXMLFromCString("{\"ok\":[1,2]}", 0));
        EXPECT_EQ(doc.AsJSON(), "{\"ok\":[1,2]}");
    }
}

// A node whose name owns its bytes takes parsed content (JSON arrays of
// each kind): siblings of an owned name are copies, every node reads after
// the text is gone, and erasing and clearing them frees everything.
TEST(SlotThroughEdits, OwnedNameNodeTakesParsedArrays)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<r/>", 0));
    pelkXMLNode* owned = doc.createNode("ns:own", true);
    doc.getRootNode()->childAdd(owned);
    {
        std::string text = "{\"ns:v\":[1,2],\"u\":[{\"w\":[3,[4,5]]}],\"q\":[{\"x\":6},{\"x\":7}]}";
        ASSERT_TRUE(*owned = text.c_str());
        text.assign(text.size(), '#');
    }
    std::vector<double> numbers;
    eachNode(owned, [&](pelkXMLNode* node) {
        double value = 0;
        if (node->childCount() == 0 && node->getValue(value))
            numbers.push_back(value);
        node->setUserPtr(&numbers, nullptr);  // a record on every node
    });
    EXPECT_EQ(numbers, (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
    owned->find("q")->erase();
    owned->clear();
    doc.clear();
}

}  // namespace
