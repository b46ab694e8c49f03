// The texts a JSON document keeps when parsed from a text with a length:
// a store of its own (values, and keys shared where they repeat) that
// outlives the caller's text, with error reports and moves that do not
// depend on that text either.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "tests/foundation/doc_test_support.h"
#include "tests/support/capture_stdout.h"

namespace {

// Every slice of every node lies in the document's source, as the fuzz
// checker requires.
void expectSlicesInSource(pelkXMLDoc& doc)
{
    const char* begin = doc.getSource();
    ASSERT_NE(begin, nullptr);
    const char* end = begin + doc.getSourceLength();
    auto inside = [&](const pelkQuickString& s, const std::string& what) {
        if (s.length == 0 || s.ownsMemory || s == "root" || s == "anon")
            return;
        EXPECT_TRUE(s.data >= begin && s.data + s.length <= end) << what << " " << s.AsString();
    };
    for (pelkArray* cell = &doc.getNodes(); cell; cell = cell->getNext()) {
        auto* node = static_cast<pelkXMLNode*>(cell->getItem());
        if (!node)
            continue;
        inside(*node->getNodeName(), "name");
        inside(*node->getXMLValue(), "value");
        for (pelkKeyValuePair* pair = node->getAttributes()->head; pair; pair = pair->next) {
            inside(pair->key, "attribute name");
            inside(pair->value, "attribute value");
        }
    }
}

// The caller's text in a buffer of exactly its size, scribbled over and
// freed right after the parse (AddressSanitizer reports any later read).
bool parseThenFree(pelkXMLDoc& doc, const std::string& json)
{
    auto buffer = std::make_unique<char[]>(json.size());
    std::memcpy(buffer.get(), json.data(), json.size());
    CaptureStdout capture;
    const bool parsed = doc.parseJSONFromCString(buffer.get(), static_cast<long>(json.size()));
    capture.finish();
    std::memset(buffer.get(), '#', json.size());
    return parsed;
}

TEST(JSONTexts, KeysAreKeptOnceAndStayDistinct)
{
    struct Case {
        const char* json;
        const char* tree;
    };
    const Case cases[] = {
        // Equal length, other bytes; a prefix of another key; both orders.
        {R"({"abcd":1,"abce":2,"abcd":3,"ab":4,"abc":5,"ab":6})",
         "root\n  abcd =1 #7\n  abce =2 #7\n  abcd =3 #7\n  ab =4 #7\n  abc =5 #7\n  ab =6 #7\n"},
        // Escaped keys are kept as written: equal only byte for byte.
        {R"({"a\"b":1,"a\"c":2,"a\"b":{"a\"b":3}})",
         "root\n  a\\\"b =1 #7\n  a\\\"c =2 #7\n  a\\\"b #2\n    a\\\"b =3 #7\n"},
        // The same key at several depths and in array elements; an empty key.
        {R"({"k":{"k":[{"k":1},{"k":"k"}]},"":{"":""}})",
         "root\n  k #2\n    k []\n      k =1 #7\n    k []\n      k =k #3\n   #2\n     = #3\n"},
        // Attribute names and values, "#text", a key with a colon.
        {R"({"@id":"1","o":{"@id":"2","#text":"t","x:y":true},"x:y":null})",
         "root @id=1\n  o @id=2 =t #3\n    x:y =true #6\n  x:y =null #5\n"},
    };
    for (const Case& c : cases) {
        pelkXMLDoc doc;
        ASSERT_TRUE(parseThenFree(doc, c.json)) << c.json;
        EXPECT_EQ(dump(doc), c.tree) << c.json;
        EXPECT_NE(doc.getSource(), nullptr);
        expectSlicesInSource(doc);
    }

    // A key met again takes the bytes kept the first time.
    pelkXMLDoc doc;
    ASSERT_TRUE(parseThenFree(doc, R"({"key":{"key":[{"key":1},{"key":2}]},"key":3})"));
    std::vector<const char*> keys;
    for (pelkArray* cell = &doc.getNodes(); cell; cell = cell->getNext())
        if (auto* node = static_cast<pelkXMLNode*>(cell->getItem());
            node && node != doc.getRootNode())
            keys.push_back(node->getNodeName()->data);
    ASSERT_EQ(keys.size(), 6u);
    for (const char* key : keys)
        EXPECT_EQ(key, keys[0]);
    EXPECT_EQ(doc.getSourceLength(), 6);  // "key" once, then "1", "2" and "3"
}

// Keys of one length that differ in one byte anywhere share a slot of
// the key table when only their middle differs: each keeps its own bytes.
TEST(JSONTexts, KeysDifferingInAnyByteStayApart)
{
    for (int n = 1; n <= 24; ++n) {
        for (int at = 0; at < n; ++at) {
            const std::string a(static_cast<size_t>(n), 'k');
            std::string b = a;
            b[static_cast<size_t>(at)] = 'K';
            const std::string json =
                "{\"" + a + "\":1,\"" + b + "\":2,\"" + a + "\":3,\"" + b + "\":4}";
            pelkXMLDoc doc;
            ASSERT_TRUE(parseThenFree(doc, json)) << json;
            EXPECT_EQ(doc.AsJSON(), json) << json;
        }
    }
}

// A value equal to the last one kept after its key takes its bytes; any
// other value, even one differing in a single byte, keeps its own.
TEST(JSONTexts, RepeatedValuesAreKeptOnce)
{
    const std::string json =
        R"({"m":[{"type":"MARKET","id":"11","at":"2026-12-14T15:30:00.000Z"},)"
        R"({"type":"MARKET","id":"12","at":"2026-12-14T15:30:00.000Z"},)"
        R"({"type":"RACE","id":"13","at":"2026-12-14T15:30:00.000Z"},)"
        R"({"type":"MARKET","id":"14","at":"2026-12-14T15:30:00.000Z"}],"n":[1,1,"1","1",true,true]})";
    pelkXMLDoc doc;
    ASSERT_TRUE(parseThenFree(doc, json));
    EXPECT_EQ(doc.AsJSON(), json);
    expectSlicesInSource(doc);
    pelkXMLNode* items[4];
    for (int i = 0; i < 4; ++i)
        items[i] = doc.getRootNode()->childAt(i);
    auto value = [](pelkXMLNode* node, const char* key) { return node->find(key)->getXMLValue(); };
    EXPECT_EQ(value(items[1], "type")->data, value(items[0], "type")->data);
    EXPECT_NE(value(items[2], "type")->data, value(items[1], "type")->data);
    EXPECT_NE(value(items[3], "id")->data, value(items[2], "id")->data);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(value(items[i], "at")->data, value(items[0], "at")->data) << i;
    // Keys once; MARKET, RACE, MARKET again, four ids, the time once; then
    // each number (never compared), the string "1" once and true once.
    EXPECT_EQ(doc.getSourceLength(), 1 + 4 + 2 + 2 + 1 + 6 + 4 + 6 + 4 * 2 + 24 + 2 + 1 + 4);

    // A node given a value of its own leaves those sharing the old one be.
    ASSERT_TRUE(items[1]->find("type")->setValue("EVENT", true));
    EXPECT_EQ(value(items[0], "type")->AsString(), "MARKET");
    EXPECT_EQ(value(items[1], "type")->AsString(), "EVENT");
    // One kept past the clear keeps the shared bytes as its own.
    pelkXMLNode* kept = items[3]->find("at");
    kept->retain();
    doc.clear();
    EXPECT_EQ(kept->getXMLValue()->AsString(), "2026-12-14T15:30:00.000Z");
    delete kept;
}

// Values of one length after one key that differ in one byte anywhere
// (as members and as array elements) stay apart.
TEST(JSONTexts, ValuesDifferingInAnyByteStayApart)
{
    for (size_t n = 1; n <= 24; ++n) {
        const std::string qa = "\"" + std::string(n, '7') + "\"";
        for (size_t at = 1; at <= n; ++at) {
            std::string qb = qa;
            qb[at] = '8';  // past the opening quote
            for (const std::string& json :
                 {"{\"k\":" + qa + ",\"j\":0,\"k\":" + qb + ",\"j\":0,\"k\":" + qa + "}",
                  "{\"k\":[" + qa + "," + qb + "," + qb + "," + qa + "],\"j\":" + qb + "}"}) {
                pelkXMLDoc doc;
                ASSERT_TRUE(parseThenFree(doc, json)) << json;
                EXPECT_EQ(doc.AsJSON(), json) << json;
            }
        }
    }
}

TEST(JSONTexts, StoreHoldsTheTextsNotTheInput)
{
    std::string json = "{\"items\":[";
    for (int i = 0; i < 2000; ++i)
        json += std::string(i ? "," : "") + R"({"identifier":)" + std::to_string(i % 10)
                + R"(,"description":"d","@attribute":"a"})";
    json += "]}";
    pelkXMLDoc doc;
    ASSERT_TRUE(parseThenFree(doc, json));
    // The values (2000 times 3 bytes) and each key about once.
    EXPECT_LT(doc.getSourceLength(), 7000);
    EXPECT_EQ(doc.find("items")->childCount(), 2);
    expectSlicesInSource(doc);
    pelkXMLDoc again;
    ASSERT_TRUE(again.parseJSONFromCString(json.c_str(), 0));
    EXPECT_EQ(doc.AsJSON(), again.AsJSON());
}

TEST(JSONTexts, LengthZeroStillParsesInPlace)
{
    const std::string json = R"({"a":"b","@c":"d"})";
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(json.c_str(), 0));
    EXPECT_EQ(doc.getSource(), json.c_str());
    EXPECT_EQ(doc.getSourceLength(), static_cast<long>(json.size()));
    const pelkQuickString* value = doc.getRootNode()->childAt(0)->getXMLValue();
    EXPECT_EQ(value->data, json.c_str() + 6);
    expectSlicesInSource(doc);
}

// A failed parse reports the same position and nearby text as one of the
// caller's text in place, though that text is gone.
TEST(JSONTexts, ErrorsReportTheGoneText)
{
    const char* cases[] = {
        "{\"a\":1 2}",
        "{\n\"k\" :1}",
        "{\"a\":bare, \"and more text after it\": 1}",
        "  x",
        R"({"#text":1,"#text":2})",
    };
    for (const char* json : cases) {
        const size_t size = std::strlen(json);
        pelkXMLDoc inPlace, stored;
        bool parsed = false;
        {
            CaptureStdout capture;
            parsed = inPlace.parseJSONFromCString(json, 0);
        }
        EXPECT_FALSE(parsed) << json;
        auto buffer = std::make_unique<char[]>(size);
        std::memcpy(buffer.get(), json, size);
        CaptureStdout capture;
        parsed = stored.parseJSONFromCString(buffer.get(), static_cast<long>(size));
        const std::string printed = capture.finish();
        EXPECT_FALSE(parsed) << json;
        std::memset(buffer.get(), '#', size);
        buffer.reset();
        EXPECT_EQ(stored.getErrorCode(), inPlace.getErrorCode()) << json;
        EXPECT_EQ(stored.getErrorSourceLine(), inPlace.getErrorSourceLine()) << json;
        EXPECT_EQ(stored.getErrorSourceCol(), inPlace.getErrorSourceCol()) << json;
        EXPECT_EQ(stored.getErrorSourceOffset(), inPlace.getErrorSourceOffset()) << json;
        EXPECT_EQ(stored.getErrorDescVerbose(), inPlace.getErrorDescVerbose()) << json;
        EXPECT_NE(stored.getErrorDescVerbose().find("Error is near: "), std::string::npos);
        if (stored.getErrorSourceLine() > 0) {
            EXPECT_EQ(printed, stored.getErrorDescVerbose() + "\n") << json;
        }
        // The nodes built before the error keep their texts.
        if (stored.getRootNode())
            expectSlicesInSource(stored);
    }
}

// Texts moved to another document or node outlive the document that parsed
// them, as they outlive the caller's text.
TEST(JSONTexts, MovedTextsOutliveTheirStore)
{
    auto parsed = std::make_unique<pelkXMLDoc>();
    ASSERT_TRUE(parseThenFree(*parsed, R"({"m":{"@id":"7","name":"market","r":[1,2]}})"));
    pelkXMLDoc host;
    ASSERT_TRUE(parseThenFree(host, R"({"h":{"old":"x"}})"));
    pelkXMLNode* moved = parsed->find("m");
    moved->remove();
    ASSERT_TRUE(host.moveNodes(moved));
    host.find("h")->childAdd(moved);
    parsed.reset();
    EXPECT_EQ(dump(host), "root\n  h #2\n    old =x #3\n    m @id=7 #2\n      name =market #3\n"
                          "      r =1 #7 []\n      r =2 #7 []\n");

    // A node's content replaced by parsed text, and the text freed.
    pelkXMLNode* old = host.find("h/old");
    std::string text = R"({"new":{"a":"b"}})";
    ASSERT_TRUE(*old = text.c_str());
    text.assign(text.size(), '#');
    EXPECT_EQ(dump(host), "root\n  h #2\n    root\n      new #2\n        a =b #3\n    m @id=7 #2\n"
                          "      name =market #3\n      r =1 #7 []\n      r =2 #7 []\n");
}

// A node a caller keeps past its document's clear, a second parse, or the
// document's end (detachNode) keeps its texts, which were the document's.
TEST(JSONTexts, NodesKeptPastTheirDocumentKeepTheirTexts)
{
    const std::string json = R"({"a":{"name":"value","@id":"7"},"b":[1,2]})";
    for (int step = 0; step < 3; ++step) {
        auto doc = std::make_unique<pelkXMLDoc>();
        ASSERT_TRUE(parseThenFree(*doc, json));
        pelkXMLNode* kept = doc->find("a");
        if (step == 2) {
            kept->remove();
            kept->retain();
            EXPECT_EQ(doc->detachNode(kept), 1);
            doc.reset();
        } else {
            kept->retain();
            if (step == 0) {
                doc->clear();
            } else {
                ASSERT_TRUE(parseThenFree(*doc, R"({"x":"y"})"));
            }
        }
        EXPECT_EQ(kept->getNodeName()->AsString(), "a") << step;
        EXPECT_EQ(kept->getAttribute("id", ""), "7") << step;
        delete kept;  // a caller's own now
    }
}

}  // namespace
