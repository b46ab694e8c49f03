// The incremental reply reader: framing, limits and inflation, fed whole and
// byte by byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "net/http_reply_reader.h"

namespace {

using Outcome = pelkHttpReplyReader::Outcome;

// Feeds hand-written replies to the reader and checks its outcome, body, status and failure text.
// A reply goes in through feed, in pieces of some size; the reader stays at reading until the
// framing is satisfied or broken, and endOfInput tells it that the connection is gone. A gzip body
// is a second stage: framing completes on the zipped bytes, and inflateBody then judges their
// content, so a complete reply can still fail there.
std::string gzipOf(const std::string& text)
{
    z_stream s = {};
    // Window bits of 31 are 15 for a 32 KB window plus 16, which asks zlib for a gzip header and
    // trailer.
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the worst case, so the single deflate call with Z_FINISH below can write
    // the whole stream.
    std::string out(deflateBound(&s, text.size()) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    // Cuts the buffer to the bytes written; total_out has to be read before deflateEnd frees the
    // stream's state.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Feeds `raw` in pieces of `step` bytes (0: whole).
pelkHttpReplyReader& feedIn(pelkHttpReplyReader& reader, const std::string& raw, size_t step)
{
    // An empty `raw` leaves the step at 0, but the loop then does not run at all.
    if (step == 0)
        step = raw.size();
    // Stops at a failure but not at completion: with "Content-Length: 2" and "abc" in steps of 1,
    // the reply is complete after "b", and the "c" has to be fed for the reader to refuse it.
    for (size_t at = 0; at < raw.size() && reader.outcome() != Outcome::failed; at += step)
        reader.feed(raw.data() + at, std::min(step, raw.size() - at));
    return reader;
}

// One reply and what the reader must report for it. The failure text is empty for replies that
// complete; in the failing ones the body must be empty, even where some of its bytes had arrived.
struct Case {
    const char* name;
    std::string raw;
    Outcome outcome;
    std::string body;
    int status;
    std::string failure;
};

}  // namespace

TEST(HttpReplyReader, FramesBodiesWholeAndInPieces)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // Some numbers sit on edges. 4294967297 is 2^32 + 1: cut to 32 bits it would be 1, and the
    // single X would pass for the whole body. FFFFFFF is 268,435,455, one below 256 MiB, and is
    // already refused as a chunk size. In the chunked row ";ext=1" is skipped, so 5 and 3 bytes
    // join to "helloabc".
    const Case cases[] = {
        {"length", ok + "Content-Length: 5\r\n\r\nhello", Outcome::complete, "hello", 200, ""},
        {"zero length", ok + "Content-Length: 0\r\n\r\n", Outcome::complete, "", 200, ""},
        {"bare line ends", "HTTP/1.1 404 Missing\nContent-Length: 2\n\nab", Outcome::complete, "ab",
         404, ""},
        {"chunked",
         ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;ext=1\r\nabc\r\n0\r\n\r\n",
         Outcome::complete, "helloabc", 200, ""},
        {"chunked trailers",
         ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\nX-Sum: 1\r\n\r\n",
         Outcome::complete, "ab", 200, ""},
        {"beyond length", ok + "Content-Length: 2\r\n\r\nabc", Outcome::failed, "", 200,
         "The reply holds bytes beyond its Content-Length."},
        {"beyond zero length", ok + "Content-Length: 0\r\n\r\nx", Outcome::failed, "", 200,
         "The reply holds bytes beyond its Content-Length."},
        {"beyond last chunk", ok + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\nHTTP",
         Outcome::failed, "", 200, "The reply holds bytes beyond its last chunk."},
        {"chunk size not hex", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", Outcome::failed, "",
         200, "The reply has a bad chunk size."},
        {"chunk size too long", ok + "Transfer-Encoding: chunked\r\n\r\n123456789\r\n",
         Outcome::failed, "", 200, "The reply has a bad chunk size."},
        {"chunk size empty", ok + "Transfer-Encoding: chunked\r\n\r\n\r\n", Outcome::failed, "",
         200, "The reply has a bad chunk size."},
        {"chunk past the cap", ok + "Transfer-Encoding: chunked\r\n\r\nFFFFFFF\r\n",
         Outcome::failed, "", 200, "The reply has a bad chunk size."},
        {"length past the cap", ok + "Content-Length: 300000000\r\n\r\n", Outcome::failed, "", 200,
         "The reply announces a body larger than 256 MiB."},
        {"length past 32 bits", ok + "Content-Length: 4294967297\r\n\r\nX", Outcome::failed, "",
         200, "The reply announces a body larger than 256 MiB."},
        {"transfer coding gzip", ok + "Transfer-Encoding: gzip\r\n\r\nxx", Outcome::failed, "", 200,
         "Header must have either Content-Length or Transfer-Encoding header."},
        {"no framing", ok + "Server: x\r\n\r\nbody", Outcome::failed, "", 200,
         "The reply has neither Content-Length nor Transfer-Encoding."},
    };
    for (const Case& c : cases) {
        // Whole, byte by byte and in sevens: the cuts fall inside line ends, header names and
        // chunk sizes, and the result must not depend on them.
        for (size_t step : {size_t(0), size_t(1), size_t(7)}) {
            pelkHttpReplyReader reader;
            feedIn(reader, c.raw, step);
            SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
            EXPECT_EQ(reader.outcome(), c.outcome);
            EXPECT_EQ(reader.body(), c.body);
            EXPECT_EQ(reader.status(), c.status);
            EXPECT_EQ(reader.failure(), c.failure);
        }
    }
}

// The reader leaves the status at 200 for this reply, as the table above shows. This flag is what
// sets it apart from other failures, such as excess bytes, for a caller that wants to report 500.
TEST(HttpReplyReader, HeaderErrorIsTheOnlyOneThatKeepsStatus500)
{
    pelkHttpReplyReader reader;
    feedIn(reader, "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", 0);
    EXPECT_TRUE(reader.headerError());
    pelkHttpReplyReader other;
    feedIn(other, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nab", 0);
    EXPECT_FALSE(other.headerError());
}

// The size is hexadecimal: "1" and then "0" make 0x10, 16 bytes, which is the length of the text
// that follows. Reading the size before its line end would frame one byte and take the rest for
// garbage.
TEST(HttpReplyReader, WaitsForTheWholeChunkSizeLine)
{
    pelkHttpReplyReader reader;
    feedIn(reader, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1", 0);
    EXPECT_EQ(reader.outcome(), Outcome::reading);  // "1" may be the start of "10"
    feedIn(reader, "0\r\n0123456789abcdef\r\n0", 0);
    EXPECT_EQ(reader.outcome(), Outcome::reading);  // the final line and trailers still to come
    // The first line end closes the "0" size line, the second is the empty line that ends the
    // trailers.
    feedIn(reader, "\r\n\r\n", 0);
    EXPECT_EQ(reader.outcome(), Outcome::complete);
    EXPECT_EQ(reader.body(), "0123456789abcdef");
}

// The end of input is an error of the reply once its head is complete: 3 of 10 bytes, or 2 of a
// 5-byte chunk. With the head unfinished the reader reports no failure, though the status from the
// first line can already be read.
TEST(HttpReplyReader, AnEndedConnectionFailsAStartedBodyOnly)
{
    pelkHttpReplyReader shortBody;
    feedIn(shortBody, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0);
    shortBody.endOfInput();
    EXPECT_EQ(shortBody.outcome(), Outcome::failed);
    EXPECT_EQ(shortBody.failure(), "The connection ended before the Content-Length was reached.");

    pelkHttpReplyReader chunks;
    feedIn(chunks, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", 0);
    chunks.endOfInput();
    EXPECT_EQ(chunks.failure(), "The connection ended inside the chunked body.");

    pelkHttpReplyReader noHead;
    feedIn(noHead, "HTTP/1.1 200 OK\r\n", 0);
    noHead.endOfInput();
    EXPECT_EQ(noHead.outcome(), Outcome::reading);  // the caller keeps its read error
    EXPECT_EQ(noHead.status(), 200);
}

TEST(HttpReplyReader, InflatesGzipBodiesWithATrailingZero)
{
    // 5,000 letters and the 7 bytes of {"x":1} make a length of 5,007 and a capacity of 5,008.
    const std::string text = std::string(5000, 'a') + "{\"x\":1}";
    const std::string zipped = gzipOf(text);
    pelkHttpReplyReader reader;
    feedIn(reader,
           "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
               + std::to_string(zipped.size()) + "\r\n\r\n" + zipped,
           3);
    ASSERT_EQ(reader.outcome(), Outcome::complete);
    ASSERT_TRUE(reader.isGzip());
    pelkUnzipped unzipped;
    ASSERT_TRUE(reader.inflateBody(unzipped));
    ASSERT_EQ(unzipped.length, text.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(unzipped.data.get()), unzipped.length), text);
    EXPECT_EQ(unzipped.data[unzipped.length], 0);
    EXPECT_EQ(unzipped.capacity, text.size() + 1);
    // Inflating lets go of the zipped bytes; afterwards the content is found in `unzipped` alone.
    EXPECT_TRUE(reader.body().empty());
}

TEST(HttpReplyReader, RefusesGzipBombs)
{
    // 20 MB of zeros deflate about 1000:1; a trailer may also lie.
    const std::string bomb = gzipOf(std::string(40u << 20, '\0'));
    std::string liar = gzipOf(std::string(100, 'z'));
    // The last four bytes of a gzip stream hold the inflated size, low byte first: these claim
    // 0x0FFFFFFF, 268,435,455 bytes, for a text of 100.
    liar.replace(liar.size() - 4, 4, std::string("\xff\xff\xff\x0f", 4));
    for (const std::string& zipped : {bomb, liar}) {
        pelkHttpReplyReader reader;
        feedIn(reader,
               "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n",
               0);
        char size[16];
        // Chunked framing needs the zipped size in hexadecimal. The sum below adds the std::string
        // with its length, so zero bytes in the zipped data survive.
        std::snprintf(size, sizeof size, "%zx\r\n", zipped.size());
        feedIn(reader, size + zipped + "\r\n0\r\n\r\n", 0);
        // The framing is in order; it is the inflation that refuses, and it sets the failure text
        // itself.
        ASSERT_EQ(reader.outcome(), Outcome::complete);
        pelkUnzipped unzipped;
        EXPECT_FALSE(reader.inflateBody(unzipped));
        EXPECT_EQ(reader.failure(), "The gzip body would inflate beyond its limit.");
        // A refusal leaves no buffer, unlike corrupt data, which yields an empty one.
        EXPECT_EQ(unzipped.data, nullptr);
    }
}

// Damaged data is not reported as a failure: inflateBody returns true with length 0 and a buffer
// that holds just the closing zero, so a caller can read it as an empty text.
TEST(HttpReplyReader, CorruptGzipLeavesAnEmptyInflation)
{
    std::string zipped = gzipOf(std::string(3000, 'q') + "tail");
    // The gzip header written by zlib here takes 10 bytes, so offset 12 lies past it. Six bytes
    // replace six, which keeps the Content-Length right.
    zipped.replace(12, 6, "broken");  // inside the deflate data
    pelkHttpReplyReader reader;
    feedIn(reader,
           "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
               + std::to_string(zipped.size()) + "\r\n\r\n" + zipped,
           0);
    pelkUnzipped unzipped;
    EXPECT_TRUE(reader.inflateBody(unzipped));
    EXPECT_EQ(unzipped.length, 0u);
    ASSERT_NE(unzipped.data, nullptr);
    EXPECT_EQ(unzipped.data[0], 0);
}

TEST(HttpReplyReader, RawRepliesAreCapped)
{
    pelkHttpReplyReader reader;
    const std::string block(1 << 20, 'h');  // a head that never ends
    // 260 blocks of 1 MiB go past 256 MiB. The fixed count also ends the loop if the reader should
    // not stop, so the test fails instead of running on.
    for (int i = 0; i < 260 && reader.outcome() == Outcome::reading; ++i)
        reader.feed(block.data(), block.size());
    EXPECT_EQ(reader.outcome(), Outcome::failed);
    EXPECT_EQ(reader.failure(), "The reply is larger than 256 MiB.");
}
