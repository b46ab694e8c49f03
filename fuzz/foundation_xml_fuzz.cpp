// Parse any bytes as XML (a leading "{" goes to the JSON parser), copied
// and in place, check the tree and run the readers over it; also the
// attribute scanner alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/doc/doc_document.h"
#include "fuzz/foundation_doc_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        pelkXMLDoc doc;
        doc.parseXMLFromCString(text.data(), static_cast<long>(text.size()));
        doccheck::checkDocument(doc);
        doc.getErrorDescVerbose();
        doccheck::readDocument(doc, text.c_str());
    }
    {
        pelkXMLDoc doc;
        doc.parseXMLFromCString(text.c_str(), 0);
        doccheck::checkDocument(doc);
    }
    pelkQuickString name, value;
    for (bool strict : {false, true}) {
        const int used = pelkXMLDoc::getAttributeFromCString(name, value, text.c_str(), strict);
        if (used > static_cast<int>(text.size()))
            __builtin_trap();
    }
    return 0;
}
