// Parses whose block estimate (read from a text's first 64 KB) is far off
// the blocks they take: the tree must be whole whatever the estimate. Run
// on threads side by side, as the pool's carvers and expectations are each
// thread's own. The pool is on under ThreadSanitizer only.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "tests/foundation/doc_test_support.h"
#include "tests/support/capture_stdout.h"

namespace {

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string elements(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            text += ',';
        text += "{\"v\":" + std::to_string(i) + "}";
    }
    return text;
}

struct Shape {
    const char* name;
    std::string json;
    size_t members;  // lines "v =" in the dump
};

std::vector<Shape> shapes()
{
    std::vector<Shape> all;
    // 70 KB of commas inside a string first: the estimate expects a
    // hundred thousand nodes and gets a handful.
    all.push_back({"commas in a string", "{\"s\":\"" + std::string(70000, ',') + "\",\"v\":1}", 1});
    // 70 KB of blanks first: the estimate expects next to nothing, then
    // 30,000 objects come.
    all.push_back({"blank head, many nodes",
                   "{" + std::string(70000, ' ') + "\"a\":[" + elements(30000) + "]}", 30000});
    // Brackets deep at the head (no nodes of their own past the first).
    std::string deep = "{\"a\":";
    for (int i = 0; i < 500; ++i)
        deep += '[';
    deep += "{\"v\":1}";
    all.push_back({"deep", deep, 1});
    all.push_back({"tiny", "{\"v\":0}", 1});
    return all;
}

void parseAll(std::vector<std::string>& errors)
{
    for (const Shape& shape : shapes()) {
        pelkXMLDoc doc;
        if (!doc.parseJSONFromCString(shape.json.c_str(), static_cast<long>(shape.json.size()))) {
            errors.push_back(std::string(shape.name) + ": " + doc.getErrorDesc());
            continue;
        }
        const size_t members = count(dump(doc), "v =");
        if (members != shape.members)
            errors.push_back(std::string(shape.name) + ": " + std::to_string(members) + " members");
        // A parse that fails half way leaves the thread's next parse whole.
        std::string broken = shape.json;
        broken.insert(broken.size() / 2, "}}}x");
        pelkXMLDoc failed;
        (void)failed.parseJSONFromCString(broken.c_str(), static_cast<long>(broken.size()));
        pelkXMLDoc again;
        if (!again.parseJSONFromCString(shape.json.c_str(), static_cast<long>(shape.json.size()))
            || dump(again) != dump(doc))
            errors.push_back(std::string(shape.name) + ": differs after a failed parse");
    }
}

}  // namespace

TEST(JSONBlockEstimate, TreesWholeWhateverTheEstimate)
{
    CaptureStdout capture;
    std::vector<std::string> errors[3];
    std::vector<std::thread> threads;
    for (auto& e : errors)
        threads.emplace_back([&e] { parseAll(e); });
    for (auto& t : threads)
        t.join();
    capture.finish();
    for (const auto& e : errors)
        for (const std::string& error : e)
            ADD_FAILURE() << error;
}
