#pragma once
// Fuzz input parsed as JSON, as the client parses a reply. The document's
// slices point into `text`, so the two live and die together (text last).
// The parser reports failed parses on stdout; that is silenced once, to keep
// the fuzzer's own output short.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/doc/doc_document.h"

struct JsonInput {
    std::string text;
    pelkXMLDoc doc;

    JsonInput(const uint8_t* data, size_t size)
        : text(reinterpret_cast<const char*>(data), size)
    {
        static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
        (void)quiet;
        doc.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
    }

    pelkXMLNode* root() { return doc.getRootNode(); }
};
