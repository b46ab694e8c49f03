// Book replies are outside input: parse any bytes as JSON and read the root
// and each of its members as a market book, as the poll reads its reply.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "exchange/market_book.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"

namespace {

void readBook(pelkXMLNode* node)
{
    pelkXMLNodeIterator members(node);
    ngMarketBook book;
    const bool read = book.fromJson(members);
    if (!members.end())
        __builtin_trap();  // the reader must leave its iterator at the end
    if (read != book.read)
        __builtin_trap();
    for (const ngRunner& runner : book.runners)
        if (!runner.read)
            __builtin_trap();  // a runner that read false is never kept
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
    pelkXMLDoc doc;
    doc.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
    pelkXMLNode* root = doc.getRootNode();
    if (!root)
        return 0;
    readBook(root);
    pelkXMLNodeIterator members(root);
    for (; !members.end(); members++)
        readBook(members.second());
    return 0;
}
