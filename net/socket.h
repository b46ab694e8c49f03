#pragma once
// PELKSocket: the server's one TCP class. Server side (listen, accept, one
// read, block send), the HTTP reply writer and the process's sleep.
//
// A socket belongs to one thread at a time and takes no lock. Failures are
// kept in the object (last error and error text), never thrown: callers read
// them after a false, -1 or empty result and clear them with clearError().
//
// The class over its source files:
//   socket.cpp         construction, copy, close, errors; listen and accept
//   socket_client.cpp  client side: address, connect, TLS, reuse check, server clock
//   socket_io.cpp      the transfers: one read, block send, hasData
//   http_query.cpp     HTTP queries and their replies; whole-buffer (de)compression
//   http_reply.cpp     the server's HTTP replies: reply head, respondHTTP, redirect
//   socket_sleep.cpp   takeABreak, the process's sleep
//   socket_dir.cpp     dirExists and isDir
// and leans on socket_options (buffers, linger), fd_wait, tls_call and
// tls_init, http_reply_reader, zip and run_flag.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_reply_reader.h"

struct iovec;
struct ssl_st;
struct ssl_ctx_st;
struct x509_st;
struct bio_st;

// Default socket time-out in seconds; every new socket starts with it.
extern int gTimeout;

// Last-error values of our own (system error numbers are positive).
constexpr int kSocketTimedOut = -500;    // a read waited the whole time-out
constexpr int kSocketPeerClosed = -501;  // the peer closed the connection
constexpr int kSocketBadReply = -502;    // a reply broke its framing or limits

class PELKSocket {
public:
    PELKSocket();
    explicit PELKSocket(int fd);
    PELKSocket(const PELKSocket& other);
    PELKSocket& operator=(const PELKSocket& other);
    PELKSocket& operator=(int fd);
    // Client side: "https://host[:port]", "http://host[:port]" or
    // "host:port"; closes any connection and connects. The empty address
    // closes the connection and forgets the host.
    explicit PELKSocket(const std::string& address);
    bool operator=(const std::string& address);
    virtual ~PELKSocket();

    void stopListening();
    void closeSocket(bool shutdownFirst);
    // Server side, after the last reply: ends the connection so that the
    // peer receives every byte sent. Writing is shut down (the peer reads
    // the end of stream after the reply), what the peer still sends is read
    // and dropped until its own end, for at most `drainMilliseconds`, and
    // the descriptor is closed without a reset (unless the connection was
    // cut at the connection cap, whose linger of 0 still resets it).
    void closeGracefully(int drainMilliseconds);

    // Server side. listen: the listening descriptor, or -1 with the last
    // error and its text saying why (a port in use, a port out of range).
    int listen(int port, bool localOnly);
    int waitAcceptClient();
    int clientAccept(int listeningFd);
    void setListenPort(int port, bool localOnly);
    std::string getClientIPAddress() const { return mClientAddress; }
    void setClientIPAddress(const std::string& address) { mClientAddress = address; }

    // Transfers. One read per call; the text is replaced, never appended to.
    PELKSocket& operator>>(std::string& text);
    // The same read, its bytes appended to `text` (nothing appended when it
    // times out, fails or meets the peer's end): a server's request grows
    // in one buffer without a copy per read.
    PELKSocket& readAppend(std::string& text);
    bool send(const char* data, int length);
    bool send(const std::string& text);
    // `first` then `second` as one block, without joining them first.
    bool send(std::string_view first, std::string_view second);
    PELKSocket& operator<<(const std::string& text);
    bool hasData(long seconds, long microseconds);
    // How many times, over the process, a plain send found the peer's
    // window full and waited for the socket to become writable (a figure
    // for the benchmarks; any thread).
    static uint64_t sendWritableWaits();

    // Client side: connection, reuse check and HTTP queries.
    bool open();
    bool checkConnectionIsValid();
    // One query; the reply body, empty when it was gzip (then in the
    // unzipped data) or when the query failed (see the last error).
    std::string httpQuery(const std::string& address, const std::string& path, std::string& query,
                          const std::string& headers, const std::string& method);
    std::string httpPostQuery(const std::string& address, const std::string& path,
                              std::string& body, const std::string& headers);
    int getHttpStatus() const { return mHttpStatus; }
    // Whether the last query wrote its whole request. Until it has, the
    // server cannot have acted on it and sending it again is safe.
    bool requestWritten() const { return mRequestWritten; }
    std::string getResponseHeaders() const { return mResponseHeaders; }
    bool isZipped() const { return mUnzipped.data != nullptr; }
    uint32_t unzipLength() const { return mUnzipped.data ? mUnzipped.length : 0; }
    unsigned char* unzippedData() const { return mUnzipped.data.get(); }
    void clearZip() { mUnzipped = pelkUnzipped(); }
    // Local clock now minus the server clock of the last reply, in seconds.
    int64_t localTimeDifference() const;
    // The last reply's Date (its arrival time when it had none; 0 when its
    // Date could not be read).
    time_t serverTime() const { return mServerTime; }

    static int uncompressedSize(const unsigned char* data, int length);
    static long uncompressData(const unsigned char* source, int sourceLength, unsigned char* target,
                               int targetCapacity);
    static long compressData(const unsigned char* source, int sourceLength, unsigned char* target,
                             int targetCapacity);
    static int getMaxCompressedLen(int length);

    // HTTP replies (the head is the server's one reply head).
    bool respondHTTP(int status, const std::string& statusText, const std::string& contentType,
                     const std::string& body);
    bool respondHTTP(int status, const std::string& statusText, const std::string& contentType,
                     const std::string& body, const std::string& origin);
    bool respondHTTP(const std::string& head, const std::string& body);
    bool redirect(const std::string& address);

    // Server side: whether a 200 reply announces that the connection stays
    // open (for the socket's time-out in seconds) or says it closes.
    void setKeepAlive(bool on) { mKeepAlive = on; }

    int getFd() const { return mFd; }
    void setTimeout(int seconds) { mTimeout = seconds; }
    int getTimeout() const { return mTimeout; }
    int getLastError() const { return mLastError; }
    std::string getErrorString() const { return mErrorText; }
    void clearError();
    void setError(const std::string& text);

    // The process's sleep: -1 microseconds means 50 ms, both at 0 or below
    // 500 us; a signal does not shorten it while the run flag is set.
    static void takeABreak(int seconds, int microseconds);

    static bool dirExists(const std::string& path, std::string& errorText);
    static bool isDir(const std::string& path);

protected:
    // Resets every field but the descriptor (nothing closed or freed).
    void resetFields();

private:
    // The reply head in mReplyHead, valid until the next reply.
    const std::string& buildReplyHead(int status, const std::string& statusText,
                                      const std::string& contentType, size_t bodyLength,
                                      const std::string* origin);
    bool sendPlain(iovec* parts, int count);
    bool failSend(int error);
    void readFailed(int error, const std::string& text, bool shutdownFirst);
    char* readBuffer();
    bool sendTls(const char* data, int length);
    int readOnce(char* buffer, int64_t deadlineMs, int& error);
    bool readBlocking(int64_t startMs, std::string& text);
    bool connectPlain();
    bool startTls();
    void tlsFailure(const char* message, int sslResult);
    std::string handshakeFailure() const;  // why SSL_connect failed
    void freeTls();
    void applyTimeouts();
    bool reconnect();
    void readReply(pelkHttpReplyReader& reader);
    std::string finishReply(pelkHttpReplyReader& reader);
    void noteReplyHead(const pelkHttpReplyReader& reader);
    static time_t serverTimeFromDate(const std::string& value);
    void failReply(int error, const std::string& text);

    int mFd = -1;
    int mListenPort = -1;
    int mListenFd = -1;
    int mRemotePort = -1;
    std::string mHost;
    bool mLocalOnly = false;
    std::string mClientAddress;
    int mLastError = 0;
    int mTimeout = 2;
    int mTimeoutsSet = 0;  // seconds the descriptor's time-outs hold, 0: not set
    int mHttpStatus = 0;
    bool mRequestWritten = false;
    bool mKeepAlive = true;
    std::string mCertificateFailure;  // why the last TLS connect refused the peer
    std::string mErrorText;
    std::string mResponseHeaders;
    std::string mReplyHead;  // the last reply head built, its capacity kept
    pelkUnzipped mUnzipped;
    bool mTls = false;
    bio_st* mTlsFile = nullptr;  // created with each TLS connection, never written
    bio_st* mTlsOut = nullptr;   // TLS diagnostics, bound to standard output
    x509_st* mPeerCertificate = nullptr;
    ssl_ctx_st* mTlsContext = nullptr;
    ssl_st* mTlsSession = nullptr;
    time_t mServerTime = 0;
    std::unique_ptr<char[]> mReadBuffer;  // one per socket, reused by every read
};
