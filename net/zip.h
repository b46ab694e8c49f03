#pragma once
// One-call zlib inflation and deflation of whole buffers.
#include <cstddef>
#include <cstdint>

// The size field of a gzip trailer: the last four bytes of `data`, read
// little-endian; 0 when there are fewer than four.
uint32_t pelkGzipTrailerSize(const unsigned char* data, size_t length);

// Inflates all of `source` into `target` with window bits 47 (a gzip or
// zlib header is recognised). Returns zlib's result of the one Z_FINISH
// call (Z_STREAM_END on success) and the bytes produced in `produced`.
int pelkInflateOnce(const unsigned char* source, size_t sourceLength, unsigned char* target,
                    size_t targetCapacity, size_t& produced);

// Deflates `source` at the default level into a zlib stream in one call;
// returns the bytes produced, or 0 when the target was too small.
size_t pelkDeflateOnce(const unsigned char* source, size_t sourceLength, unsigned char* target,
                       size_t targetCapacity);
