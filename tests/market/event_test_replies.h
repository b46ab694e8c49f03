#pragma once
// Exchange replies for the catalogue tests: the fixture files under
// tests/fixtures/exchange/ (the reply arrays the client reads) or JSON
// written in the test, parsed into a document that the reply object owns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_node.h"

inline std::string exchangeFixture(const std::string& name)
{
    const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures"
                      / "exchange" / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ParsedReply {
public:
    explicit ParsedReply(const std::string& json)
    {
        EXPECT_TRUE(mDoc.parseJSONFromCString(json.c_str(), static_cast<long>(json.size())))
            << json;
    }

    pelkXMLNode* root() { return mDoc.getRootNode(); }
    // The reply array's element at `index` (a child of the root).
    pelkXMLNode* element(int index)
    {
        pelkXMLNode* node = root()->childAt(index);
        EXPECT_NE(node, nullptr) << index;
        return node;
    }

private:
    pelkXMLDoc mDoc;
};
