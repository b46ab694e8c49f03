/*
 * Parses JSON texts into pelkXMLDoc and checks the trees, error reports, ownership of the text and
 * nesting limit. Trees are compared through the text dump() makes of them, or by walking the nodes
 * from getRootNode(). The length given to a parse matters throughout: 0 reads up to the zero byte
 * and leaves values pointing into the caller's text, while a positive length bounds the read and
 * copies. Malformed texts can make the parser print, so tests that feed it such texts capture
 * stdout.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/doc/doc_document.h"
#include "foundation/files.h"
#include "tests/foundation/doc_test_support.h"
#include "tests/support/capture_stdout.h"

namespace {

// A text and the dump expected of it. A dump line is one node, indented two spaces a level, with @
// before an attribute, = before the value, # before the kind and [] on a member of an array. An
// array has no node of its own beside its elements: "b":[{"x":2},{"x":3}] gives two nodes b, each
// marked [].
struct TreeCase {
    const char* json;
    // Null where the parse must fail as malformed.
    const char* tree;
};

// Kinds: 2 object, 3 string, 4 escaped string, 5 null, 6 boolean,
// 7 integer, 8 real.
const TreeCase trees[] = {
    {"{}", "root\n"},
    {"[]", "root\n  anon []\n"},
    {"[1,2]", "root\n  anon =1 #7 []\n  anon =2 #7 []\n"},
    {"{\"a\":[]}", "root\n  a []\n"},
    {R"({"s":"a\"b"})", "root\n  s =a\\\"b #4\n"},
    {R"({"s":"a\\"})", "root\n  s =a\\\\ #4\n"},
    {R"({"r":-1.5e3,"i":42,"t":true,"f":false,"n":null})",
     "root\n  r =-1.5e3 #8\n  i =42 #7\n  t =true #6\n  f =false #6\n  n =null #5\n"},
    {R"({"a":1,"a":2})", "root\n  a =1 #7\n  a =2 #7\n"},
    {R"({"#text":"v","@x":"1"})", "root @x=1 =v #3\n"},
    {R"({"a":1,"b":[{"x":2},{"x":3}],"c":["p","q"],"@id":"7"})",
     "root @id=7\n  a =1 #7\n  b []\n    x =2 #7\n  b []\n    x =3 #7\n  c =p #3 []\n  c =q #3 "
     "[]\n"},
    {R"({"o":{"k":"v"}})", "root\n  o #2\n    k =v #3\n"},
    {"{\"a\":1", "root\n  a =1 #7\n"},                        // missing brace: success
    {"{\"a\":[1,23", "root\n  a =1 #7 []\n  a =23 #7 []\n"},  // text ends in a number
    {"{\"a\":\"", "root\n  a = #3\n"},                        // ends after a quote
    {" \n{\"k\" :1}", nullptr},                               // blank before the colon
    {"{\"a\":1 2}", nullptr},
    {"{5}", nullptr},
    {"{\"a\":+1}", nullptr},
    {R"({"s":1e+300,"t":2E+2,"u":5e-1})", "root\n  s =1e+300 #8\n  t =2E+2 #8\n  u =5e-1 #8\n"},
    {"{\"a\":1+2}", nullptr},  // a plus only inside an exponent
    {"{\"a\":True}", nullptr},
    {"{\"a\":bare}", nullptr},
    {"x{}", nullptr},
    {"[[1,2],[3]]", "root\n  anon []\n    anon =1 #7 []\n    anon =2 #7 []\n    anon =3 #7 []\n"},
    {R"({"a":"x\)", "root\n  a = #4\n"},  // final backslash: nothing read past the end
    // Commas only separate, wherever they stand.
    {"[1,2,3,]", "root\n  anon =1 #7 []\n  anon =2 #7 []\n  anon =3 #7 []\n"},
    {"{\"a\":1,", "root\n  a =1 #7\n"},
    {"{\"a\":1 ,\"b\":2 , \"c\":3}", "root\n  a =1 #7\n  b =2 #7\n  c =3 #7\n"},
    {"[1,,2]", "root\n  anon =1 #7 []\n  anon =2 #7 []\n"},
    {"{\"a\":{},\"b\":[],\"c\":\"\",}", "root\n  a #2\n  b []\n  c = #3\n"},
    // Stops (quote, colon, backslash) at every place of a scanned run.
    {R"({"abc:defgh":"a","abcd:e":"ab\"cdefg","abcde\\":"abcdefgh:","x":"abcdefghi"})",
     "root\n  abc:defgh =a #3\n  abcd:e =ab\\\"cdefg #4\n  abcde\\\\ =abcdefgh: #3\n  x =abcdefghi "
     "#3\n"},
};

TEST(JSONParser, TreesAndFailures)
{
    for (const TreeCase& c : trees) {
        pelkXMLDoc doc;
        CaptureStdout capture;
        const bool ok = doc.parseJSONFromCString(c.json, static_cast<long>(std::strlen(c.json)));
        // Finished before the expectations, so that their failure messages reach the real stdout.
        capture.finish();
        if (c.tree) {
            EXPECT_TRUE(ok) << c.json << "\n" << doc.getErrorDesc();
            EXPECT_EQ(dump(doc), c.tree) << c.json;
        } else {
            EXPECT_FALSE(ok) << c.json;
            EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::PARSE_JSON_MALFORMED) << c.json;
        }
    }
}

TEST(JSONParser, ErrorTextsAndPositions)
{
    struct Case {
        const char* json;
        const char* desc;
        int line, column, offset;
        // Whether the parser prints the verbose description. A text that does not open with a
        // bracket, "  x", is turned down with no position and no output.
        bool printed;
    };
    const Case cases[] = {
        {"{\"a\":1 2}", "Element already has a value", 1, 9, 8, true},
        {"{5}", "Value not named", 1, 3, 2, true},
        {"{\n\"k\" :1}", "Value not named", 2, 4, 5, true},
        {"{\"a\":bare}", "JSON Malformed", 1, 6, 5, true},
        {"  x", "JSON malformed", 0, 0, 0, false},
        {R"({"#text":1,"#text":2})", "Element already has a value", 1, 20, 19, true},
    };
    for (const Case& c : cases) {
        pelkXMLDoc doc;
        CaptureStdout capture;
        EXPECT_FALSE(doc.parseJSONFromCString(c.json, 0)) << c.json;
        const std::string printed = capture.finish();
        EXPECT_STREQ(doc.getErrorDesc(), c.desc) << c.json;
        EXPECT_EQ(doc.getErrorSourceLine(), c.line) << c.json;
        EXPECT_EQ(doc.getErrorSourceCol(), c.column) << c.json;
        EXPECT_EQ(doc.getErrorSourceOffset(), c.offset) << c.json;
        if (c.printed)
            EXPECT_EQ(printed, doc.getErrorDescVerbose() + "\n") << c.json;
        else
            EXPECT_EQ(printed, "") << c.json;
    }
}

TEST(JSONParser, SourceLengthsAndNullTexts)
{
    // One document serves all the parses, so each must also replace the error state the last one
    // left.
    pelkXMLDoc doc;
    EXPECT_FALSE(doc.parseJSONFromCString("{}", -1));
    EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::SOURCE_INVALID);
    EXPECT_STREQ(doc.getErrorDesc(), "Source length must be positive");
    // A null or empty text fails with the code still OK, so callers must go by the return value.
    EXPECT_FALSE(doc.parseJSONFromCString(nullptr, 5));
    EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::OK);
    EXPECT_FALSE(doc.parseJSONFromCString("", 0));
    EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::OK);
    // A length shorter than the text parses only that part.
    EXPECT_TRUE(doc.parseJSONFromCString("{\"a\":12345}", 8));
    // The 8 bytes are {"a":123, so the number is cut there and the missing brace is accepted.
    EXPECT_EQ(dump(doc), "root\n  a =123 #7\n");
}

TEST(JSONParser, InPlaceBorrowsCopiedSurvives)
{
    std::string text = R"({"name":"value"})";
    pelkXMLDoc inPlace, copied;
    ASSERT_TRUE(inPlace.parseJSONFromCString(text.c_str(), 0));
    ASSERT_TRUE(copied.parseJSONFromCString(text.c_str(), static_cast<long>(text.size())));
    pelkXMLNode* borrowed = inPlace.getRootNode()->childAt(0);
    // The value's pointer must lie inside the caller's own buffer.
    EXPECT_GE(borrowed->getXMLValue()->data, text.data());
    EXPECT_LT(borrowed->getXMLValue()->data, text.data() + text.size());
    // Overwrites the value, bytes 9 to 13, with as many bytes, so the string's buffer stays where
    // it is and the borrowed pointer stays valid.
    text.replace(9, 5, "XXXXX");
    EXPECT_EQ(borrowed->getXMLValue()->AsString(), "XXXXX");
    EXPECT_EQ(copied.getRootNode()->childAt(0)->getXMLValue()->AsString(), "value");
}

TEST(JSONParser, AssignmentFollowsCopyOnAssignment)
{
    char text[] = R"({"k":"v"})";
    pelkXMLDoc borrowing;
    // Must come before the assignment, which parses the text at once.
    borrowing.setCopyOnAssignment(false);
    ASSERT_TRUE(borrowing = text);
    pelkXMLDoc copying(text);
    ASSERT_NE(copying.getRootNode(), nullptr);
    // Keeps the closing zero byte. The borrowed value still has its old place and length of 1, so
    // it now reads as one x.
    std::memset(text, 'x', std::strlen(text));
    EXPECT_EQ(borrowing.getRootNode()->childAt(0)->getXMLValue()->AsString(), "x");
    EXPECT_EQ(copying.getRootNode()->childAt(0)->getXMLValue()->AsString(), "v");
    const char* none = nullptr;
    // Assigning null fails and also drops the tree held before.
    EXPECT_FALSE(copying = none);
    EXPECT_EQ(copying.getRootNode(), nullptr);
}

TEST(JSONParser, NodesAreMarkedAndShaped)
{
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(R"({"a":{"b":1},"e":{}})", 0));
    pelkXMLNode* root = doc.getRootNode();
    EXPECT_EQ(root->getNodeType(), xmlNodeRoot);
    pelkXMLNode* a = root->childAt(0);
    EXPECT_TRUE(root->isModified());
    EXPECT_TRUE(a->isModified());
    EXPECT_EQ(a->getNodeType(), xmlNodeBranch);
    EXPECT_EQ(a->getParentNode(), root);
    EXPECT_EQ(a->childAt(0)->getNodeType(), xmlNodeLeaf);
    EXPECT_FALSE(root->childAt(1)->isModified());  // an empty object holds nothing
    // The root, a, b and e.
    EXPECT_EQ(doc.getNodes().length(), 4);
}

// A key's local part is what follows any of its colons (the tokenizer
// marks the key while reading it); the members an array repeats keep the
// mark, and a colon in a value marks nothing.
TEST(JSONParser, LocalNamesAfterColonsAnywhere)
{
    const struct {
        const char* json;
        const char* step;
        bool matches;  // by every member of the root
    } cases[] = {
        {R"({"a:b:c":1})", "c", true},
        {R"({"a:b:c":1})", "b", false},
        {R"({":abcdefghijk":1})", "abcdefghijk", true},
        {R"({"abcdefghijk:":1})", "k", false},
        {R"({"abcdefgh:ijklmnop":1})", "ijklmnop", true},
        {R"({"abcdefghijklmno:p":1})", "p", true},
        {R"({"abcdefghijklmnop":1})", "p", false},
        {R"({"a\:b":1})", "b", true},        // an escaped colon is a colon of the name
        {R"({"a\\:b":1})", "b", true},       // after an escaped backslash
        {R"({"x\"y:z":1})", "z", true},      // after an escaped quote
        {R"({"ns:a":[1,2,3]})", "a", true},  // array members of the same name
        {R"({"ns:a":[{},{"b":1}]})", "a", true},
        {R"({"a":"12:30"})", "30", false},  // a colon in a value
        {R"({"a":"12:30","b":1})", "1", false},
    };
    for (const auto& c : cases) {
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseJSONFromCString(c.json, static_cast<long>(std::strlen(c.json))))
            << c.json;
        pelkXMLNode* root = doc.getRootNode();
        // Without a member the loop below would pass having checked nothing.
        ASSERT_GT(root->childCount(), 0) << c.json;
        for (int i = 0; i < root->childCount(); ++i)
            EXPECT_EQ(root->childAt(i)->nodeNameEquals(c.step, true), c.matches)
                << c.json << " member " << i << " step " << c.step;
        // The result is dereferenced on a miss too: find() must give a node whose found() is
        // false, not null.
        EXPECT_EQ(root->find(c.step, false)->found(), c.matches) << c.json << " " << c.step;
    }
}

TEST(JSONParser, NestingLimit)
{
    // The brace is the first level and each bracket one more: nested(3) is {"a":[[1. Nothing is
    // closed, which the parser accepts.
    auto nested = [](int levels) {
        std::string text = "{\"a\":";
        for (int i = 1; i < levels; ++i)
            text += "[";
        text += "1";
        return text;
    };
    pelkXMLDoc doc;
    CaptureStdout capture;
    // The text is a temporary that is gone after this statement, and a length of 0 borrows it, so
    // the values of this tree must not be read later.
    EXPECT_TRUE(doc.parseJSONFromCString(nested(512).c_str(), 0));
    const std::string deep = nested(513);
    EXPECT_FALSE(doc.parseJSONFromCString(deep.c_str(), 0));
    EXPECT_STREQ(doc.getErrorDesc(), "Nesting too deep");
    EXPECT_EQ(doc.getErrorCode(), pelkXMLDoc::PARSE_JSON_MALFORMED);
    // The first bracket stands at offset 5, after {"a":, and nested(513) has 512 of them, so the
    // last is 511 further on.
    EXPECT_EQ(doc.getErrorSourceOffset(), 5 + 511);  // the bracket that went too deep
    // Objects count towards the same limit as arrays.
    std::string members;
    for (int i = 0; i < 600; ++i)
        members += "{\"a\":";
    EXPECT_FALSE(doc.parseJSONFromCString(members.c_str(), 0));
    EXPECT_STREQ(doc.getErrorDesc(), "Nesting too deep");
}

TEST(JSONParser, ReplySample)
{
    const std::string path = fixturesDir() + "/api-ng-samples/list_market_book.json";
    char* text = pelkReadFile(path.c_str());
    ASSERT_NE(text, nullptr) << path;
    pelkXMLDoc doc;
    EXPECT_TRUE(doc.parseJSONFromCString(text, static_cast<long>(std::strlen(text))));
    // The tree outlives the buffer because a parse with a length copies the text; with 0 the reads
    // below would touch freed memory.
    std::free(text);
    pelkXMLNode* root = doc.getRootNode();
    ASSERT_NE(root, nullptr);
    // One result per market book, each with its runners.
    int books = 0, runners = 0;
    for (int i = 0; i < root->childCount(); ++i) {
        pelkXMLNode* book = root->childAt(i);
        // The result array appears as one root child per book, all of that name; other members of
        // the reply are passed over.
        if (*book->getNodeName() != "result")
            continue;
        EXPECT_TRUE(book->isArray());
        ++books;
        // Runners are an array as well, so each node of that name is one runner.
        for (int j = 0; j < book->childCount(); ++j)
            if (*book->childAt(j)->getNodeName() == "runners")
                ++runners;
    }
    // Lower bounds, so the sample may hold more books or runners.
    EXPECT_GE(books, 1);
    EXPECT_GE(runners, 2);
}

}  // namespace
