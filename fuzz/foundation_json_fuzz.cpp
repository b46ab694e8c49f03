// Exchange replies are outside input: parse any bytes as JSON, copied and
// in place, check the tree and run the readers over it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/doc/doc_document.h"
#include "fuzz/foundation_doc_check.h"

namespace {

// Every number node reads as strtod reads its text's first 127 bytes, bit
// for bit, whether the parse read it or the getter does.
void checkNumbers(pelkXMLDoc& doc)
{
    for (pelkArray* cell = &doc.getNodes(); cell; cell = cell->getNext()) {
        auto* node = static_cast<pelkXMLNode*>(cell->getItem());
        if (!node || !node->isJSONTypeSet()
            || (node->getJSONType() != pelkXMLNode::jsonInteger
                && node->getJSONType() != pelkXMLNode::jsonReal))
            continue;
        const pelkQuickString& text = *node->getXMLValue();
        const std::string first(text.data ? text.data : "",
                                text.length > 127 ? 127 : static_cast<size_t>(text.length));
        const double expected = std::strtod(first.c_str(), nullptr);
        double value = 0;
        doccheck::require(node->getValue(value));
        doccheck::require(std::bit_cast<uint64_t>(value) == std::bit_cast<uint64_t>(expected));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        // Failed parses print their report; keep the fuzzer's output short.
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        pelkXMLDoc doc;
        doc.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
        doccheck::checkDocument(doc);
        checkNumbers(doc);
        doc.getErrorDescVerbose();
        doccheck::readDocument(doc, text.c_str());
    }
    {
        pelkXMLDoc doc;
        doc.parseJSONFromCString(text.c_str(), 0);
        doccheck::checkDocument(doc);
        checkNumbers(doc);
    }
    return 0;
}
