// PELKSocket's HTTP queries and their replies; the whole-buffer (de)compression calls.
#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/text.h"
#include "foundation/timetext.h"
#include "net/socket.h"
#include "net/zip.h"

namespace {

constexpr int kDeadlineFactor = 10;  // a whole reply may take 10 time-outs

// A space or a control byte would end the request line early or start
// another request.
bool fitsRequestLine(const std::string& text)
{
    // The cast matters: where char is signed, bytes from 0x80 up are negative and would count as
    // control bytes, refusing UTF-8 text.
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

}  // namespace

// Assigning an address to the socket opens the connection. The text is built in a local first, so
// nothing the assignment does to mHost can alter it.
bool PELKSocket::reconnect()
{
    const std::string address = mHost + ":" + AsString(mRemotePort, 10);
    return *this = (mTls ? "https://" + address : address);
}

std::string PELKSocket::httpPostQuery(const std::string& address, const std::string& path,
                                      std::string& body, const std::string& headers)
{
    return httpQuery(address, path, body, headers, "POST");
}

// Sends one request and reads its reply. An empty result has several meanings, so check
// mHttpStatus: -1 is no host, -2 is a request refused or not sent. A gzip body also returns empty,
// with its text in mUnzipped.
std::string PELKSocket::httpQuery(const std::string& address, const std::string& path,
                                  std::string& query, const std::string& headers,
                                  const std::string& method)
{
    mHttpStatus = 0;
    // Stays false until send succeeds, which separates a failure before the request went out from
    // one while waiting for the reply.
    mRequestWritten = false;
    clearZip();
    const std::string verb = ToUpper(method);
    const bool bodyless = verb == "GET" || verb == "DELETE";
    if (!fitsRequestLine(path) || (bodyless && !fitsRequestLine(query))) {
        mErrorText =
            "HTTP " + method + " failed: the path or query holds a space or a control byte";
        mHttpStatus = -2;
        return "";
    }

    if (address.empty()) {
        if (mHost.empty()) {
            mErrorText = "HTTP Host not specified";
            mHttpStatus = -1;
            return "";
        }
        if (!checkConnectionIsValid())
            reconnect();
    } else {
        bool tls = false;
        std::string rest = address;
        if (address.starts_with("https://") || address.starts_with("http://")) {
            tls = address.starts_with("https://");
            rest = address.substr(tls ? 8 : 7);
            if (rest.find(':') == std::string::npos)
                rest += tls ? ":443" : ":80";
        }
        // Host, port and TLS must all match, or the request would go to another server or over the
        // wrong kind of connection. An address with neither scheme nor port never matches and
        // connects anew.
        const bool reusable = checkConnectionIsValid() && mFd >= 0
                              && rest == mHost + ":" + AsString(mRemotePort, 10) && tls == mTls;
        if (!reusable)
            *this = (tls ? "https://" + rest : rest);
    }

    std::string request;
    if (bodyless) {
        // No body: the query goes on the path, after "&" when the path
        // already holds one.
        const char* joint = path.find('?') == std::string::npos ? "?" : "&";
        // Path "/list?a=1" with query "b=2" gives "/list?a=1&b=2". The headers must be empty or
        // end in a line break, because the blank line that closes the head follows directly.
        request = verb + " " + path + (query.empty() ? "" : joint + query)
                  + " HTTP/1.1\r\nHost: " + mHost + "\r\n" + headers + "\r\n";
    } else {
        request.reserve(path.size() + mHost.size() + headers.size() + query.size() + 32);
        // No Content-Length is added here, so the caller's headers have to carry the one for the
        // body.
        request = "POST " + path + " HTTP/1.1\r\nHost: " + mHost + "\r\n" + headers + "\r\n";
        request += query;
    }
    applyTimeouts();
    if (!send(request)) {
        // A refused certificate is the reason the user can act on.
        mErrorText = "HTTP " + method + " failed"
                     + (mCertificateFailure.empty() ? "" : ": " + mCertificateFailure);
        std::puts(mErrorText.c_str());
        std::fflush(stdout);
        mHttpStatus = -2;
        return "";
    }
    mRequestWritten = true;

    pelkHttpReplyReader reader;
    readReply(reader);
    return finishReply(reader);
}

// Reads until the reply is complete or broken, the connection ends, a read
// times out, or the whole reply has taken too long.
void PELKSocket::readReply(pelkHttpReplyReader& reader)
{
    // With a time-out of 30 seconds the limit is 300,000 ms, five minutes; 0 counts as 1 and gives
    // ten seconds. It is tested between reads, so the last read may run past it.
    const int64_t deadline = pelkClock::monotonicMilliseconds()
                             + static_cast<int64_t>(kDeadlineFactor) * std::max(mTimeout, 1) * 1000;
    std::string piece;
    int emptyReads = 0;
    // Three empty reads in a row end the loop; any data starts the count again.
    while (emptyReads < 3 && mFd >= 0 && mLastError == 0) {
        if (pelkClock::monotonicMilliseconds() > deadline) {
            failReply(kSocketTimedOut, "The reply took too long.");
            return;
        }
        *this >> piece;
        emptyReads = piece.empty() ? emptyReads + 1 : 0;
        // Comparing before and after the feed makes noteReplyHead run once, on the piece that
        // completes the head.
        const bool hadHead = reader.headComplete();
        const auto outcome = reader.feed(piece.data(), piece.size());
        if (!hadHead && reader.headComplete())
            noteReplyHead(reader);
        if (outcome != pelkHttpReplyReader::Outcome::reading)
            break;
    }
    // Only a connection that ended may finish a reply this way. After a time-out or three empty
    // reads the outcome stays at reading, and finishReply treats it as a failure.
    if (reader.outcome() == pelkHttpReplyReader::Outcome::reading && mLastError != kSocketTimedOut
        && mLastError != 0)
        reader.endOfInput();  // the connection ended
}

// The error and text are set after closing, so that closing cannot overwrite them.
void PELKSocket::failReply(int error, const std::string& text)
{
    closeSocket(true);
    mLastError = error;
    mErrorText = text;
}

std::string PELKSocket::finishReply(pelkHttpReplyReader& reader)
{
    // Negative statuses are the socket's own (no host, not sent); a reply
    // never gives one.
    mHttpStatus = reader.headerError() ? 500 : std::max(reader.status(), 0);
    switch (reader.outcome()) {
    case pelkHttpReplyReader::Outcome::failed:
        failReply(kSocketBadReply, reader.failure());
        return "";
    case pelkHttpReplyReader::Outcome::reading:
        // Time-out or a connection that ended before any head: whatever
        // arrives later must not be read as the next reply.
        if (mLastError == 0)
            mLastError = kSocketTimedOut;
        closeSocket(true);
        return "";
    case pelkHttpReplyReader::Outcome::complete: break;
    }
    if (reader.isGzip() && !reader.body().empty() && mLastError == 0) {
        if (!reader.inflateBody(mUnzipped))
            failReply(kSocketBadReply, reader.failure());
        return "";
    }
    // body() is not a local, so without the move the whole text would be copied; the reader is not
    // used again.
    return std::move(reader.body());
}

void PELKSocket::noteReplyHead(const pelkHttpReplyReader& reader)
{
    const std::string& head = reader.head();
    mResponseHeaders = head;
    // The local clock stands in when the head has no usable date.
    mServerTime = pelkClock::now();
    const size_t date = head.find("Date:");
    if (date == std::string::npos)
        return;
    // The line end searched for must be the one this head uses.
    const size_t end = head.find(reader.headEndsWithBareLF() ? "\n" : "\r\n", date);
    if (end == std::string::npos || end < date + 6)
        return;
    // "Date:" and a space are 6 characters. With the header at 17 and its line end at 52, the
    // value is 52 - 17 - 6 = 29 characters. The check above keeps this unsigned subtraction from
    // wrapping.
    mServerTime = serverTimeFromDate(head.substr(date + 6, end - date - 6));
}

time_t PELKSocket::serverTimeFromDate(const std::string& value)
{
    return AsTime_tFromHttpDate(value.c_str());
}

// Takes the size from the gzip trailer at the end of the data and adds one byte: 1000 gives 1001.
// Under 4 bytes there is no size to read, hence 0.
int PELKSocket::uncompressedSize(const unsigned char* data, int length)
{
    if (!data || length < 4)
        return 0;
    return static_cast<int>(pelkGzipTrailerSize(data, static_cast<size_t>(length)) + 1u);
}

// Returns the length only when the stream reached its end. Cut-off input or too small a target
// gives 0, even if part of the target was written.
long PELKSocket::uncompressData(const unsigned char* source, int sourceLength,
                                unsigned char* target, int targetCapacity)
{
    if (!source || !target || sourceLength < 0 || targetCapacity < 0)
        return 0;
    size_t produced = 0;
    const int result = pelkInflateOnce(source, static_cast<size_t>(sourceLength), target,
                                       static_cast<size_t>(targetCapacity), produced);
    return result == Z_STREAM_END ? static_cast<long>(produced) : 0;
}

long PELKSocket::compressData(const unsigned char* source, int sourceLength, unsigned char* target,
                              int targetCapacity)
{
    if (!source || !target || sourceLength < 0 || targetCapacity < 0)
        return 0;
    return static_cast<long>(pelkDeflateOnce(source, static_cast<size_t>(sourceLength), target,
                                             static_cast<size_t>(targetCapacity)));
}

// Adds 5 bytes for each started block of 16,384 and 6 for the whole: 20,000 bytes make 2 blocks,
// so 20,000 + 10 + 6 = 20,016. A length of 0 gives 6.
int PELKSocket::getMaxCompressedLen(int length)
{
    return length + ((length + 16'383) / 16'384) * 5 + 6;
}
