#pragma once
// Incremental reader of one HTTP/1.1 reply, fed with the byte pieces as they
// arrive: status line, head, Content-Length or chunked body, then gzip
// inflation. Every framing fault ends the reply as a failure with a text,
// and memory stays within fixed caps whatever the peer sends.
//
// Header names are matched case-sensitively, first occurrence, as the
// exchange writes them ("Content-Length:", "Transfer-Encoding:",
// "Content-Encoding:").
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// An inflated body followed by a zero byte.
struct pelkUnzipped {
    std::unique_ptr<unsigned char[]> data;
    uint32_t capacity = 0;
    uint32_t length = 0;
};

class pelkHttpReplyReader {
public:
    static constexpr size_t kRawCap = 256u << 20;      // raw reply bytes
    static constexpr size_t kInflateCap = 256u << 20;  // inflated bytes
    static constexpr size_t kInflateRatio = 1000;      // inflated / compressed

    enum class Outcome { reading, complete, failed };

    void reset();

    // Feeds the next piece. Returns the outcome so far; once it is not
    // `reading`, further pieces are refused.
    Outcome feed(const char* data, size_t length);
    // The connection ended (or reading stopped) before the reply completed:
    // a started body becomes a failure.
    void endOfInput();

    Outcome outcome() const { return mOutcome; }
    const std::string& failure() const { return mFailure; }
    // The one failure that keeps status 500: a transfer coding other than
    // chunked without a length.
    bool headerError() const { return mHeaderError; }

    bool headComplete() const { return mState > State::head; }
    const std::string& head() const { return mHead; }
    bool headEndsWithBareLF() const { return mBareLF; }
    // Status from the first line (0 when no line end has arrived).
    int status() const;

    bool isGzip() const { return mGzip; }
    std::string& body() { return mBody; }
    // Inflates a complete gzip body into `target` and empties the body.
    // False (with a failure) when it would pass the inflation caps.
    bool inflateBody(pelkUnzipped& target);

    size_t rawSize() const { return mRawSize; }

private:
    enum class State { head, lengthBody, chunkSize, chunkData, chunkGap, trailers, done };

    void fail(const std::string& text);
    void finish();
    void startBody(const char* rest, size_t length);
    void consumeChunked(const char* data, size_t length);
    bool takeLine(const char*& data, size_t& length, std::string& line);
    bool parseChunkSize(const std::string& line);

    State mState = State::head;
    Outcome mOutcome = Outcome::reading;
    std::string mFailure;
    bool mHeaderError = false;
    size_t mRawSize = 0;
    std::string mHead;  // raw bytes until the head ends, then the head
    bool mBareLF = false;
    bool mGzip = false;
    bool mChunked = false;
    size_t mContentLength = 0;
    size_t mChunkLeft = 0;
    size_t mGapLeft = 0;
    std::string mLine;  // a chunk-size or trailer line in progress
    std::string mBody;
};
