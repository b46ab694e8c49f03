// Whole-buffer compression helpers and the TLS start-up object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/socket.h"
#include "net/tls_init.h"
#include "net/zip.h"

// Checks the whole-buffer helpers on fixed byte arrays and on one text that is deflated, inflated
// and compared, then the object behind TLS start-up. The size helpers are plain arithmetic on the
// last four bytes or on a length. The round trip sizes its target with the bound first, and its
// later failure checks reuse the packed buffer, so their order matters.
TEST(Compression, SizesFromTheGzipTrailerAndTheBound)
{
    const unsigned char three[] = {1, 2, 3};
    EXPECT_EQ(PELKSocket::uncompressedSize(three, 3), 0);
    // The last four bytes give 0x10 = 16, and uncompressedSize adds one: 17. Three bytes cannot
    // hold the field and give 0.
    const unsigned char trailer[] = {9, 9, 0x10, 0, 0, 0};
    EXPECT_EQ(PELKSocket::uncompressedSize(trailer, 6), 17);
    EXPECT_EQ(PELKSocket::getMaxCompressedLen(0), 6);
    // Both results fit length + 6 + 5 for each 16 KB block: 16,384 + 6 + 5 = 16,395.
    EXPECT_EQ(PELKSocket::getMaxCompressedLen(16'384), 16'395);
}

// The trailer's size field is little-endian whatever the machine's order.
TEST(Compression, TrailerSizeIsReadLittleEndian)
{
    const unsigned char bytes[] = {0xAA, 0x01, 0x02, 0x03, 0x84};
    EXPECT_EQ(pelkGzipTrailerSize(bytes, 5), 0x84030201u);
    EXPECT_EQ(pelkGzipTrailerSize(bytes, 4), 0x030201AAu);
    EXPECT_EQ(pelkGzipTrailerSize(bytes, 3), 0u);
    EXPECT_EQ(pelkGzipTrailerSize(nullptr, 8), 0u);
    const unsigned char full[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(PELKSocket::uncompressedSize(full, 4), 0);  // the size plus one wraps
}

TEST(Compression, DeflateThenInflateRoundTrips)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "price " + std::to_string(i % 37) + ";";
    const auto* source = reinterpret_cast<const unsigned char*>(text.data());
    const int length = static_cast<int>(text.size());
    std::vector<unsigned char> packed(PELKSocket::getMaxCompressedLen(length));
    const long packedLength =
        PELKSocket::compressData(source, length, packed.data(), static_cast<int>(packed.size()));
    ASSERT_GT(packedLength, 0);
    ASSERT_LT(packedLength, length);

    // Exactly the text's length: inflating needs no spare byte.
    std::vector<unsigned char> unpacked(text.size());
    EXPECT_EQ(PELKSocket::uncompressData(packed.data(), static_cast<int>(packedLength),
                                         unpacked.data(), length),
              length);
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text);

    // Too small a target, or a damaged stream, gives 0.
    EXPECT_EQ(PELKSocket::uncompressData(packed.data(), static_cast<int>(packedLength),
                                         unpacked.data(), length / 2),
              0);
    // The target is packed itself, so the checks that need the intact stream stand before this
    // call.
    EXPECT_EQ(PELKSocket::compressData(source, length, packed.data(), 8), 0);
    packed[packedLength / 2] ^= 0xff;
    EXPECT_EQ(PELKSocket::uncompressData(packed.data(), static_cast<int>(packedLength),
                                         unpacked.data(), length),
              0);
}

TEST(TlsStartUp, OneObjectWhateverTheFlags)
{
    qkCrypto* first = qkCrypto::instance(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(qkCrypto::instance(0), first);
    EXPECT_EQ(qkCrypto::THREAD_setup(), 1);
}
