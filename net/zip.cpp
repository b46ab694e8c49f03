/*
 * Inflation and deflation each run a private zlib stream through one Z_FINISH call, so the whole
 * result has to fit the target; a separate helper reads the size stored in a gzip trailer.
 */
#include "net/zip.h"

#include <zlib.h>

#include <climits>

uint32_t pelkGzipTrailerSize(const unsigned char* data, size_t length)
{
    if (data == nullptr || length < 4)
        return 0;
    const unsigned char* size = data + length - 4;
    // The casts keep the shift by 24 unsigned; the bytes 00 01 00 00 give 256.
    return static_cast<uint32_t>(size[0]) | static_cast<uint32_t>(size[1]) << 8
           | static_cast<uint32_t>(size[2]) << 16 | static_cast<uint32_t>(size[3]) << 24;
}

int pelkInflateOnce(const unsigned char* source, size_t sourceLength, unsigned char* target,
                    size_t targetCapacity, size_t& produced)
{
    produced = 0;
    // zlib counts in uInt, so a longer length would be cut short by the casts below.
    if (sourceLength > UINT_MAX || targetCapacity > UINT_MAX)
        return Z_BUF_ERROR;
    z_stream stream = {};
    // 47 is 15, the largest window, plus 32 for header detection.
    if (inflateInit2(&stream, 47) != Z_OK)
        return Z_MEM_ERROR;
    stream.next_in = const_cast<unsigned char*>(source);
    stream.avail_in = static_cast<uInt>(sourceLength);
    stream.next_out = target;
    stream.avail_out = static_cast<uInt>(targetCapacity);
    const int result = inflate(&stream, Z_FINISH);
    produced = stream.total_out;
    inflateEnd(&stream);
    return result;
}

size_t pelkDeflateOnce(const unsigned char* source, size_t sourceLength, unsigned char* target,
                       size_t targetCapacity)
{
    if (sourceLength > UINT_MAX || targetCapacity > UINT_MAX)
        return 0;
    z_stream stream = {};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return 0;
    stream.next_in = const_cast<unsigned char*>(source);
    stream.avail_in = static_cast<uInt>(sourceLength);
    stream.next_out = target;
    stream.avail_out = static_cast<uInt>(targetCapacity);
    const int result = deflate(&stream, Z_FINISH);
    const size_t produced = stream.total_out;
    deflateEnd(&stream);
    // Any result but Z_STREAM_END means the stream is incomplete, so its partial bytes are not
    // reported.
    return result == Z_STREAM_END ? produced : 0;
}
