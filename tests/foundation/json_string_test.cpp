// JSON string values: what must be escaped is, and nothing else changes;
// every output parses back to the input through the document model.
#include <gtest/gtest.h>

#include <string>

#include "foundation/doc/doc_document.h"
#include "foundation/json_string.h"

TEST(JsonString, EscapesQuotesBackslashesAndControlsOnly)
{
    struct Case {
        std::string text;
        std::string json;
    } cases[] = {
        {"", R"("")"},
        {"Horse Racing", R"("Horse Racing")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"line\nfeed\r\ttab\b\f", R"("line\nfeed\r\ttab\b\f")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x01\x1f", R"("\u0001\u001f")"},
        {"caf\xC3\xA9 \x7F /<>&'",
         "\"caf\xC3\xA9 \x7F /<>&'\""},                 // UTF-8, DEL and the rest unchanged
        {"\xFF\xFE", "\"\xFF\xFE\""},                   // bytes, not characters
        {"\"]}, \"x\": [\"", R"("\"]}, \"x\": [\"")"},  // cannot leave its value
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsJSONString(c.text), c.json);
        std::string out = "{";
        appendJSONString(out, c.text);
        EXPECT_EQ(out, "{" + c.json);
    }
}

TEST(JsonString, RoundTripsThroughTheParser)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    const std::string json = "{\"v\":" + AsJSONString(all) + "}";
    pelkXMLDoc document;
    ASSERT_TRUE(document.parseJSONFromCString(json.c_str(), static_cast<long>(json.size())));
    EXPECT_EQ(document.find("v")->getValue(), all);
}
