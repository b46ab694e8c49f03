/*
 * Checks which node a path lookup returns on small XML and JSON documents, by table for the path
 * grammar and by direct calls for sibling, parent, position and attribute lookups. A test parses
 * its text first and then asks the document or one of its nodes, since the node pointers come from
 * a document that must still be alive. The helper named() turns a result into text, so that a
 * table row can state a hit and a miss the same way. The closing test runs long slash-and-dot
 * paths that must come to an end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/doc/doc_document.h"
#include "foundation/files.h"
#include "tests/foundation/doc_test_support.h"

namespace {

// The three b elements lie at different depths: deep-b comes first in the text but two levels
// below direct-b, so "//b" giving direct-b shows that text order alone does not decide.
const char* envelope = "<soap:Envelope><soap:Body><r>"
                       "<item id=\"1\">a</item><item id=\"5\">b</item><item name=\"foo\">c</item>"
                       "<deep><x><b>deep-b</b></x></deep><b>direct-b</b><a><b>ab</b></a>"
                       "</r></soap:Body></soap:Envelope>";

// What a path names, as text: the node's value, its name when it has none,
// or "-" for the not-found node.
std::string named(pelkXMLNode* node)
{
    // Tested first because the not-found node has an empty value and an empty name, and would
    // otherwise come out as an empty string.
    if (node->notFound())
        return "-";
    // An element that holds only children, such as r, has no value and so is shown by its name.
    std::string value = node->getValue();
    return value.empty() ? node->getNodeName()->AsString() : value;
}

// Descendant searches that go on past their first step: a match whose
// rest of the path fails hands the search to the next sibling.
const char* nested =
    "<top><g><a><q>no-c</q></a></g><g><h><a><c>second-a-c</c></a></h></g>"
    "<list><i k=\"1\">i1</i></list><list><i k=\"1\">j1</i><i k=\"2\">j2</i></list>"
    "<n:wrap><n:leaf>ns-leaf</n:leaf></n:wrap><m name=\"alias\"><v>by-name</v></m></top>";

// Runs each path through the document's operator and through a deep find from the root node; both
// must name the same node.
TEST(NodePaths, DescendantSearchTable)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString(nested, 0));
    // In "//a/c" the first a holds only q, so the search has to go on to the a under h. In
    // "//i[2]" the first list has a single i, so the position is met only in the second list,
    // giving j2. "leaf" matches n:leaf by its local part, and "alias" matches m through its name
    // attribute.
    const std::pair<const char*, const char*> cases[] = {
        {"//a/c", "second-a-c"}, {"//h/a/./c", "second-a-c"},
        {"//a/q", "no-c"},       {"//i[2]", "j2"},
        {"//i[@k='2']", "j2"},   {"//i[@k='1']", "i1"},
        {"//leaf", "ns-leaf"},   {"//alias/v", "by-name"},
        {"//a/zz", "-"},         {"//./a/c", "second-a-c"},
        {"//q", "no-c"},         {"//top", "top"},
    };
    for (const auto& [path, result] : cases) {
        EXPECT_EQ(named(doc[path]), result) << path;
        EXPECT_EQ(named(doc.getRootNode()->find(path, true)), result) << path;
    }
}

// Covers absolute, relative, indexed, attribute and parent steps against the envelope text.
TEST(NodePaths, XMLTable)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString(envelope, 0));
    struct Case {
        const char* path;
        const char* result;
    };
    // Positions count from 1, so item[2] is b, while item[0] and item[9] miss. An attribute test
    // needs quotes and a closing bracket, or the path finds nothing. A middle step that matches
    // nothing does not end the search, as "Body/r/zzz/item" still gives a, but the same name as
    // last step is a miss.
    const Case cases[] = {
        {"", "-"},
        {"/", "soap:Envelope"},
        {"/soap:Envelope", "soap:Envelope"},
        {"/Envelope/Body", "soap:Body"},
        {"/wrong/Body", "-"},
        {"Body", "soap:Body"},
        {"Envelope", "soap:Envelope"},
        {"Body/r/item", "a"},
        {"Body/r/item[2]", "b"},
        {"Body/r/item[0]", "-"},
        {"Body/r/item[9]", "-"},
        {"Body/r/item[@id='5']", "b"},
        {"Body/r/item[@id=\"1\"]", "a"},
        {"Body/r/item[@id='5'", "-"},
        {"Body/r/item[", "-"},
        {"Body/r/item[@id=5]", "-"},
        {"Body/r/foo", "c"},
        {"//b", "direct-b"},
        {"//a/b", "ab"},
        {"//x/b", "deep-b"},
        {"//item[2]", "b"},
        {"//nothing", "-"},
        {"Body/r/a/b", "ab"},
        {"Body/r/zzz/item", "a"},
        {"Body/r/zzz", "-"},
        {"Body/r/item/..", "r"},
        {"Body/r/item/../b", "direct-b"},
        {"Body/./r/item", "a"},
        {"..", "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(named(doc[c.path]), c.result) << c.path;

    // Starts from the second item, so a leading slash has to climb back to the root and ".." has
    // to reach r.
    pelkXMLNode* item = doc["Body/r/item[2]"];
    EXPECT_EQ(named(item->find("/")), "soap:Envelope");
    EXPECT_EQ(named(item->find("..", false)), "r");
    EXPECT_EQ(named(item->find("../deep/x/b", false)), "deep-b");
    EXPECT_EQ(named(item->findFromRoot("Body/r/b")), "direct-b");
    EXPECT_EQ(named(item->find("item", false)), "b");  // a step matches the node itself
    EXPECT_EQ(named(doc["Body/r/deep/x/b"]->find("..", false)), "x");
}

// A miss can be chained without null checks: lookups on the not-found node return that same node.
TEST(NodePaths, NotFoundChains)
{
    pelkXMLDoc empty;
    pelkXMLNode* nf = pelkXMLNode::returnNotFound();
    EXPECT_EQ(empty["a"], nf);
    EXPECT_EQ(nf->find("a", false), nf);
    EXPECT_EQ((*nf)["//a"]->find("/"), nf);
    EXPECT_EQ(nf->getParentNode(), nf);
    EXPECT_EQ(nf->nextSibling(nullptr), nf);
    EXPECT_EQ(nf->findFromRoot("a"), nf);
    EXPECT_EQ(nf->getAttributeOrChildValue("a"), "");
    std::string out = "keep";
    // On failure the output string must keep what the caller put there.
    EXPECT_FALSE(nf->getFirstAttributeOf("a", "b", out));
    EXPECT_EQ(out, "keep");
}

TEST(NodePaths, Navigation)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseXMLFromCString("<a><b><c key=\"k\"/></b><d/><b2 name=\"n:x\"/></a>", 0));
    pelkXMLNode* a = doc.getRootNode();
    pelkXMLNode* c = doc["b/c"];
    // The path is the names from the root down, joined with no separator.
    EXPECT_EQ(c->getPath(), "abc");
    // The root is no one's child, which is reported as -1 rather than as position 0.
    EXPECT_EQ(a->getNodeChildPosition(), -1);
    EXPECT_EQ(doc["b"]->getNodeChildPosition(), 0);
    EXPECT_EQ(doc["d"]->getNodeChildPosition(), 1);
    EXPECT_EQ(doc["b"]->nextSibling(nullptr), doc["d"]);
    EXPECT_EQ(doc["b"]->nextSibling("x"), a->childAt(2));  // the local part of the name attribute
    EXPECT_TRUE(a->childAt(2)->nextSibling(nullptr)->notFound());
    // An index past the end gives a null pointer, unlike the path lookups, so callers of childAt
    // must check for it.
    EXPECT_EQ(a->childAt(5), nullptr);
    EXPECT_TRUE(doc["x"]->found());
    EXPECT_TRUE(a->nodeNameEquals("a", false));
    // The second argument decides whether the name attribute counts: b2 answers to x only when it
    // is true.
    EXPECT_FALSE(a->childAt(2)->nodeNameEquals("x", false));
    EXPECT_TRUE(a->childAt(2)->nodeNameEquals("x", true));

    std::string out;
    // The element has no id, so the second attribute name supplies the value.
    EXPECT_TRUE(c->getFirstAttributeOf("id", "key", out));
    EXPECT_EQ(out, "k");
    EXPECT_EQ(c->getAttributeOrChildValue("key"), "k");
    EXPECT_EQ(doc["b"]->getAttributeOrChildValue("c"), "");
}

// A last step left empty after "./" or ".." names the node reached only
// when that node passes the empty name test; a deep or "//" search does not
// go on to look for the empty name among the descendants.
TEST(NodePaths, EmptyLastStepFindsNoDescendant)
{
    pelkXMLDoc doc;
    // Both b elements carry a name attribute, which makes them fail the empty name test.
    ASSERT_TRUE(
        doc.parseXMLFromCString("<b name=\"s:b\"><b id=\"1\" name=\"s:b\"><c/><s:b/></b></b>", 0));
    pelkXMLNode* root = doc.getRootNode();
    pelkXMLNode* inner = root->childAt(0);
    struct Case {
        pelkXMLNode* from;
        const char* path;
        bool deep;
        const char* expected;
    };
    // The rows ending in c are the counterpart: with a real last name, the same kinds of steps do
    // reach the element.
    const Case cases[] = {
        {root, "//././", false, "-"}, {root, "//./", false, "-"},   {inner, "..", true, "-"},
        {inner, "../", true, "-"},    {inner, "..", false, "-"},    {inner, "//..", false, "-"},
        {root, "//c", false, "c"},    {inner, "../b/c", true, "c"}, {inner, "./c", true, "c"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(named(test.from->find(test.path, test.deep)), test.expected)
            << test.path << " deep " << test.deep;

    // Without a name attribute the empty step still names the node itself.
    pelkXMLDoc plain;
    ASSERT_TRUE(plain.parseXMLFromCString("<a><b><c/></b></a>", 0));
    EXPECT_EQ(plain["b"]->find("..", true), plain.getRootNode());
    EXPECT_EQ(plain.getRootNode()->find("//./", false), plain.getRootNode());
}

// Returns the caller's own document, left empty if the file cannot be read. The checks are
// non-fatal because gtest's ASSERT macros need a function returning void.
pelkXMLDoc* loadSample(pelkXMLDoc& doc, const char* name)
{
    char* text = pelkReadFile((fixturesDir() + "/api-ng-samples/" + name).c_str());
    EXPECT_NE(text, nullptr) << name;
    if (!text)
        return &doc;
    EXPECT_TRUE(doc.parseJSONFromCString(text, static_cast<long>(std::strlen(text)))) << name;
    // The buffer is freed before the tests read the values, so the parsed document must not depend
    // on it.
    std::free(text);
    return &doc;
}

TEST(NodePaths, ReplyReadersPaths)
{
    pelkXMLDoc book, fail, events, login, types;
    loadSample(book, "list_market_book.json");
    loadSample(fail, "keep_alive_fail.json");
    loadSample(events, "list_events.json");
    loadSample(login, "login_interactive_success.json");
    loadSample(types, "list_event_types.json");
    EXPECT_EQ(book["//marketId"]->getValue(), "1.125875153");
    EXPECT_EQ(book["//status"]->getValue(), "SUSPENDED");
    EXPECT_TRUE(book["//error"]->notFound());
    EXPECT_EQ(fail["//error"]->getValue(), "INPUT_VALIDATION_ERROR");
    EXPECT_EQ(fail["//status"]->getValue(), "FAIL");
    EXPECT_EQ(login["//token"]->getValue(), "session_token");
    EXPECT_EQ(events["//event/name"]->getValue(), "Thirsk 29th Jul");
    EXPECT_EQ(types["result/eventType/name"]->getValue(), "Soccer");

    pelkXMLDoc array;
    ASSERT_TRUE(array.parseJSONFromCString(R"([{"id":"7"},{"id":"8"}])", 0));
    // Array elements have no key of their own and are looked up as "anon"; without an index the
    // first one is taken.
    EXPECT_EQ(array["anon"]->find("id")->getValue(), "7");
    EXPECT_EQ(array["anon[2]/id"]->getValue(), "8");
}

}  // namespace

// A failed search of many "/" and ".." steps retries every node at every
// step; each node and rest of the path is searched once, so such a path on
// a small reply ends (it took exponential time before), with the same
// answers.
TEST(NodePaths, RepeatedDescendantAndParentStepsEndWithTheSameAnswers)
{
    const char* reply =
        "{\"error\":{\"code\":{\"id\":6,\"jsonrpc\":\"2.0\",\"result\":[{\"a\":[1,2],"
        "\"status\":\"OPEN\",\"inplay\":false,\"totalMatched\":617.5,\"b\":{\"c\":1}}]}}}";
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(reply, 0));
    pelkXMLNode* result = doc["//result"];
    ASSERT_FALSE(result->notFound());

    const std::string slashes(32, '/');
    const std::string dots(51, '.');
    for (const std::string& path : {slashes + dots + "zz", slashes + dots + "status"}) {
        // The results are not compared here; what counts is that both calls return, for a name
        // absent from the reply and for one present in it.
        result->find(path.c_str(), false);
        result->find(("../" + path).c_str(), false);
    }
    // Here the answers are checked too: the run of 32 slashes must still miss zz and find the c
    // inside b, as the short path below does.
    EXPECT_EQ(named(result->find((slashes + "zz").c_str(), false)), "-");
    EXPECT_EQ(named(result->find((slashes + "c").c_str(), false)), "1");
    EXPECT_EQ(named(doc["//b/c"]), "1");
}
