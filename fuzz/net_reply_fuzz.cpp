// Feeds arbitrary bytes to the incremental HTTP reply reader in arbitrary
// pieces: the first byte of each step gives the piece length.
#include <cstddef>
#include <cstdint>
#include <algorithm>

#include "net/http_reply_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pelkHttpReplyReader reader;
    size_t at = 0;
    while (at < size) {
        const size_t piece = std::min<size_t>(1 + data[at], size - at - 1);
        ++at;
        if (reader.feed(reinterpret_cast<const char*>(data + at), piece)
            != pelkHttpReplyReader::Outcome::reading)
            break;
        at += piece;
    }
    reader.endOfInput();
    (void)reader.status();
    if (reader.outcome() == pelkHttpReplyReader::Outcome::complete && reader.isGzip()) {
        pelkUnzipped unzipped;
        reader.inflateBody(unzipped);
        if (unzipped.data && unzipped.data[unzipped.length] != 0)
            __builtin_trap();
    }
    return 0;
}
