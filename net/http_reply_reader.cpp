/*
 * Parses a reply as a state machine that accepts pieces cut at any byte. feed() collects the head
 * up to its blank line, startBody() then picks a counted or a chunked body, and the bytes gather
 * in mBody until finish() or fail() settles the outcome. mRawSize counts head, framing and body
 * together, so one cap covers them. Inflation is a separate step for a complete body, and it uses
 * up mBody.
 */
#include "net/http_reply_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/text.h"
#include "net/zip.h"

namespace {

constexpr size_t kMaxChunkLine = 4096;
constexpr size_t kMaxTrailerLine = 65'536;

bool isHexDigit(char c) { return HexToNibble(c) != 255; }

// The first occurrence of `name` in the head, and whether `word` follows it.
bool headerMentions(const std::string& head, const char* name, const char* word)
{
    const size_t at = head.find(name);
    return at != std::string::npos && head.find(word, at) != std::string::npos;
}

}  // namespace

void pelkHttpReplyReader::reset() { *this = pelkHttpReplyReader(); }

int pelkHttpReplyReader::status() const
{
    // The first 8 characters, as in "HTTP/1.1", are skipped and the rest of the line is parsed.
    // The size checks come first because substr(8) throws on a shorter string and lineEnd - 8
    // would wrap.
    const size_t lineEnd = mHead.find('\n');
    if (mHead.size() <= 8 || lineEnd == std::string::npos || lineEnd < 8)
        return 0;
    return AsInt(Trim(mHead.substr(8, lineEnd - 8), true));
}

void pelkHttpReplyReader::fail(const std::string& text)
{
    mOutcome = Outcome::failed;
    mFailure = text;
    mState = State::done;
    // Swapping with an empty string releases the memory at once, where clear() would usually keep
    // the capacity. mHead stays, so status() still answers after a failure.
    std::string().swap(mBody);
    std::string().swap(mLine);
}

void pelkHttpReplyReader::finish()
{
    mOutcome = Outcome::complete;
    mState = State::done;
}

pelkHttpReplyReader::Outcome pelkHttpReplyReader::feed(const char* data, size_t length)
{
    // Even a completed reply turns into a failure when more bytes arrive. An earlier failure keeps
    // its first text, because the next test returns without calling fail() again.
    if (mOutcome == Outcome::complete && length > 0) {
        fail(mChunked ? "The reply holds bytes beyond its last chunk."
                      : "The reply holds bytes beyond its Content-Length.");
        return mOutcome;
    }
    if (mOutcome != Outcome::reading || length == 0)
        return mOutcome;
    mRawSize += length;
    if (mRawSize > kRawCap) {
        fail("The reply is larger than 256 MiB.");
        return mOutcome;
    }
    switch (mState) {
    case State::head: {
        // The 4-byte "\r\n\r\n" may be split between pieces with at most 3 bytes already stored,
        // so the search steps back 3 and need not rescan the whole head.
        const size_t scanFrom = mHead.size() >= 3 ? mHead.size() - 3 : 0;
        mHead.append(data, length);
        const size_t crlf = mHead.find("\r\n\r\n", scanFrom);
        const size_t lf = mHead.find("\n\n", scanFrom);
        if (crlf == std::string::npos && lf == std::string::npos)
            break;
        // The blank line that ends first wins. With "\n\n" at 10 and "\r\n\r\n" at 20 the head
        // ends at 12, and everything from there on is body.
        mBareLF = crlf == std::string::npos || (lf != std::string::npos && lf + 2 < crlf + 4);
        const size_t headEnd = mBareLF ? lf + 2 : crlf + 4;
        const std::string rest = mHead.substr(headEnd);
        mHead.resize(headEnd);
        // status() gives 0 for a line it cannot use, so this test covers that case as well as
        // numbers below 100.
        if (status() < 100) {
            fail("The reply's status line holds no valid status.");
            break;
        }
        startBody(rest.data(), rest.size());
        break;
    }
    case State::lengthBody: {
        // Cannot wrap: mBody never grows past mContentLength, since a longer piece is refused
        // before it is appended.
        const size_t missing = mContentLength - mBody.size();
        if (length > missing) {
            fail("The reply holds bytes beyond its Content-Length.");
            break;
        }
        mBody.append(data, length);
        if (mBody.size() == mContentLength)
            finish();
        break;
    }
    case State::done: break;
    // The four chunk states share one loop, because a single piece may pass through several of
    // them.
    default: consumeChunked(data, length);
    }
    return mOutcome;
}

void pelkHttpReplyReader::startBody(const char* rest, size_t length)
{
    mGzip = headerMentions(mHead, "Content-Encoding:", "gzip");
    // Content-Length is looked up first, so it decides the framing even when Transfer-Encoding is
    // present too.
    const size_t lengthAt = mHead.find("Content-Length:");
    if (lengthAt != std::string::npos) {
        const size_t valueAt = lengthAt + std::strlen("Content-Length:");
        // Read wide: a length past 32 bits must not wrap to a small one.
        const long announced =
            AsLong(Trim(mHead.substr(valueAt, mHead.find('\n', valueAt) - valueAt), true));
        mState = State::lengthBody;
        // A length of 0 or less means no body, so the reply completes here without waiting for
        // another piece.
        if (announced < 1) {
            mContentLength = 0;
            if (length > 0)
                fail("The reply holds bytes beyond its Content-Length.");
            else
                finish();
            return;
        }
        // Checked before the reserve below, so that an announced number alone cannot cause a huge
        // allocation.
        if (static_cast<size_t>(announced) > kRawCap) {
            fail("The reply announces a body larger than 256 MiB.");
            return;
        }
        mContentLength = static_cast<size_t>(announced);
        mBody.reserve(mContentLength);
        // feed() adds its length to mRawSize, and these bytes were already counted with the piece
        // that ended the head. If none followed the head, feed() returns at once and the state
        // waits for the next piece.
        mRawSize -= length;  // counted again below
        feed(rest, length);
        return;
    }
    if (mHead.find("Transfer-Encoding:") != std::string::npos) {
        if (!headerMentions(mHead, "Transfer-Encoding:", "chunked")) {
            mHeaderError = true;
            fail("Header must have either Content-Length or Transfer-Encoding header.");
            return;
        }
        mState = State::chunkSize;
        mChunked = true;
        consumeChunked(rest, length);
        return;
    }
    fail("The reply has neither Content-Length nor Transfer-Encoding.");
}

// Moves bytes into mLine up to the next "\n" and advances data and length past it. Without a "\n"
// the whole piece is kept in mLine and the result is false, so the next call continues the same
// line. The "\n" is dropped but a "\r" before it stays.
bool pelkHttpReplyReader::takeLine(const char*& data, size_t& length, std::string& line)
{
    const void* end = std::memchr(data, '\n', length);
    if (!end) {
        mLine.append(data, length);
        data += length;
        length = 0;
        return false;
    }
    const size_t take = static_cast<size_t>(static_cast<const char*>(end) - data);
    mLine.append(data, take);
    data += take + 1;
    length -= take + 1;
    line.swap(mLine);
    mLine.clear();
    return true;
}

// 1 to 8 hexadecimal digits, optionally followed by ";" and an extension.
bool pelkHttpReplyReader::parseChunkSize(const std::string& line)
{
    const std::string trimmed = Trim(line, true);
    const std::string digits = trimmed.substr(0, trimmed.find(';'));
    if (digits.empty() || digits.size() > 8
        || !std::all_of(digits.begin(), digits.end(), isHexDigit))
        return false;
    // The step through uint32_t prevents sign extension: "FFFFFFFF" becomes 4294967295 even if the
    // conversion yields -1, and the cap below then refuses it.
    const auto size = static_cast<size_t>(static_cast<uint32_t>(AsIntFromHex(digits)));
    // Compares with the room left under the cap, without a sum that could overflow. After 100 MiB
    // of raw bytes, a chunk above 156 MiB is refused before its data arrives.
    if (size > kRawCap - std::min(kRawCap, mRawSize))
        return false;
    mChunkLeft = size;
    return true;
}

void pelkHttpReplyReader::consumeChunked(const char* data, size_t length)
{
    std::string line;
    while (length > 0 && mOutcome == Outcome::reading) {
        switch (mState) {
        case State::chunkSize:
            if (!takeLine(data, length, line)) {
                // mLine grows from piece to piece, so its size is tested whenever a piece runs out
                // before the line ends.
                if (mLine.size() > kMaxChunkLine)
                    fail("The reply has a bad chunk size.");
                break;
            }
            if (!parseChunkSize(line)) {
                fail("The reply has a bad chunk size.");
                break;
            }
            // A chunk of size 0 is the last one and has no data, so trailer lines follow directly.
            mState = mChunkLeft == 0 ? State::trailers : State::chunkData;
            break;
        case State::chunkData: {
            const size_t take = std::min(mChunkLeft, length);
            mBody.append(data, take);
            data += take;
            length -= take;
            mChunkLeft -= take;
            if (mChunkLeft == 0) {
                mState = State::chunkGap;
                mGapLeft = 2;  // the CR LF after the data
            }
            break;
        }
        case State::chunkGap: {
            // mGapLeft remembers how much is still to skip, as the CR and the LF may arrive in
            // different pieces.
            const size_t skip = std::min(mGapLeft, length);
            data += skip;
            length -= skip;
            mGapLeft -= skip;
            if (mGapLeft == 0)
                mState = State::chunkSize;
            break;
        }
        case State::trailers:
            if (!takeLine(data, length, line)) {
                if (mLine.size() > kMaxTrailerLine)
                    fail("The reply has a trailer line that is too long.");
                break;
            }
            // The blank line that ends the trailers reads as "\r" or as empty, since takeLine()
            // strips only the "\n". Other trailer lines are dropped.
            if (line.empty() || line == "\r") {
                if (length > 0)
                    fail("The reply holds bytes beyond its last chunk.");
                else
                    finish();
            }
            break;
        default: return;
        }
    }
}

void pelkHttpReplyReader::endOfInput()
{
    // While the head is incomplete the outcome stays `reading`, so the caller has to tell that
    // case apart with headComplete().
    if (mOutcome != Outcome::reading || mState == State::head)
        return;
    fail(mState == State::lengthBody ? "The connection ended before the Content-Length was reached."
                                     : "The connection ended inside the chunked body.");
}

bool pelkHttpReplyReader::inflateBody(pelkUnzipped& target)
{
    target = pelkUnzipped();
    const auto* compressed = reinterpret_cast<const unsigned char*>(mBody.data());
    const size_t compressedLength = mBody.size();
    // One byte more than the limit holds the closing zero byte.
    const size_t limit = std::min(kInflateCap, compressedLength * kInflateRatio) + 1;
    size_t size = 0;
    // The gzip trailer gives the inflated size, and 1 is added for the zero byte. A trailer of
    // 4294967295 wraps to 0 in uint32_t and falls to the estimate below, as does a body under 4
    // bytes.
    if (compressedLength >= 4)
        size = static_cast<uint32_t>(pelkGzipTrailerSize(compressed, compressedLength) + 1u);
    if (size == 0)
        size = compressedLength * 100;
    if (size > limit) {
        fail("The gzip body would inflate beyond its limit.");
        return false;
    }
    try {
        target.data = std::make_unique<unsigned char[]>(size);
    } catch (const std::bad_alloc&) {
        std::string().swap(mBody);
        return true;  // no unzipped data, as the allocation failure leaves it
    }
    target.capacity = static_cast<uint32_t>(size);
    size_t produced = 0;
    const int result =
        pelkInflateOnce(compressed, compressedLength, target.data.get(), size - 1, produced);
    // A full buffer at the limit without a stream end means there was more to inflate. Below the
    // limit, an unfinished stream counts as damaged instead and gives length 0.
    if (result != Z_STREAM_END && size == limit && produced == size - 1) {
        target = pelkUnzipped();
        fail("The gzip body would inflate beyond its limit.");
        return false;
    }
    // A stream that did not end properly leaves length 0 and a zero byte.
    target.length = result == Z_STREAM_END ? static_cast<uint32_t>(produced) : 0;
    target.data[target.length] = 0;
    std::string().swap(mBody);
    // Copies into an exact buffer only when more than 1024 bytes would lie idle; the + 1 carries
    // the zero byte along.
    if (target.capacity - target.length > 1024) {
        try {
            auto exact = std::make_unique<unsigned char[]>(target.length + 1);
            std::memcpy(exact.get(), target.data.get(), target.length + 1);
            target.data = std::move(exact);
            target.capacity = target.length + 1;
        } catch (const std::bad_alloc&) {
            target = pelkUnzipped();
        }
    }
    return true;
}
