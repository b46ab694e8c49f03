#pragma once
// PELKSocket: the server's one TCP class. Server side (listen, accept, one
// read, block send), the HTTP reply writer and the process's sleep.
//
// A socket belongs to one thread at a time and takes no lock. Failures are
// kept in the object (last error and error text), never thrown: callers read
// them after a false, -1 or empty result and clear them with clearError().
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// Default socket time-out in seconds; every new socket starts with it.
extern int gTimeout;

// Last-error values of our own (system error numbers are positive).
constexpr int kSocketTimedOut = -500;      // a read waited the whole time-out
constexpr int kSocketPeerClosed = -501;    // the peer closed the connection

class PELKSocket {
public:
    PELKSocket();
    explicit PELKSocket(int fd);
    PELKSocket(const PELKSocket& other);
    PELKSocket& operator=(const PELKSocket& other);
    PELKSocket& operator=(int fd);
    virtual ~PELKSocket();

    void stopListening();
    void closeSocket(bool shutdownFirst);

    // Server side.
    int listen(int port, bool localOnly);
    int waitAcceptClient();
    int clientAccept(int listeningFd);
    void setListenPort(int port, bool localOnly);
    std::string getClientIPAddress() const { return mClientAddress; }
    void setClientIPAddress(const std::string& address) { mClientAddress = address; }

    // Transfers. One read per call; the text is replaced, never appended to.
    PELKSocket& operator>>(std::string& text);
    bool send(const char* data, int length);
    bool send(const std::string& text);
    PELKSocket& operator<<(const std::string& text);
    bool hasData(long seconds, long microseconds);

    // HTTP replies (the head is the server's one reply head).
    bool respondHTTP(int status, const std::string& statusText, const std::string& contentType,
                     const std::string& body);
    bool respondHTTP(int status, const std::string& statusText, const std::string& contentType,
                     const std::string& body, const std::string& origin);
    bool respondHTTP(const std::string& head, const std::string& body);
    bool redirect(const std::string& address);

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
    std::string buildReplyHead(int status, const std::string& statusText,
                               const std::string& contentType, size_t bodyLength,
                               const std::string* origin) const;
    bool sendPlain(const char* data, int length);
    bool failSend(int error);
    void readFailed(int error, const std::string& text, bool shutdownFirst);
    char* readBuffer();

    int mFd = -1;
    int mListenPort = -1;
    int mListenFd = -1;
    int mRemotePort = -1;
    std::string mHost;
    bool mLocalOnly = false;
    std::string mClientAddress;
    int mLastError = 0;
    int mTimeout = 2;
    int mHttpStatus = 0;
    std::string mErrorText;
    std::string mResponseHeaders;
    bool mTls = false;
    time_t mServerTime = 0;
    std::unique_ptr<char[]> mReadBuffer;   // one per socket, reused by every read
};
