// Exchange replies are outside input: parse any bytes as JSON, copied and
// in place, check the tree and run the readers over it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/doc/doc_document.h"
#include "fuzz/foundation_doc_check.h"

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
        doc.getErrorDescVerbose();
        doccheck::readDocument(doc, text.c_str());
    }
    {
        pelkXMLDoc doc;
        doc.parseJSONFromCString(text.c_str(), 0);
        doccheck::checkDocument(doc);
    }
    return 0;
}
