// Book replies are outside input: parse any bytes as JSON and read the root
// and each of its members as a market book, as the poll reads its reply.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/market_book.h"
#include "foundation/doc/doc_iterator.h"
#include "fuzz/json_input.h"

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
    JsonInput input(data, size);
    pelkXMLNode* root = input.root();
    if (!root)
        return 0;
    readBook(root);
    pelkXMLNodeIterator members(root);
    for (; !members.end(); members++)
        readBook(members.second());
    return 0;
}
