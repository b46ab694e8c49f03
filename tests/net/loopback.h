#pragma once
// Loopback helpers for socket tests: ephemeral ports, raw peers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "net/socket.h"

namespace loopback {

inline int boundPort(int fd)
{
    sockaddr_in address = {};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A plain blocking client connected to 127.0.0.1:port, or -1.
inline int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline void sendAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Reads until the peer closes or `limit` bytes came.
inline std::string readAll(int fd, size_t limit = std::string::npos)
{
    std::string out;
    char buffer[65536];
    while (out.size() < limit) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// Waits until `fd` has something to read (data, an end of file or an
// error), at most `timeoutMs`; true when it has.
inline bool waitReadable(int fd, int timeoutMs)
{
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

// Resets the connection: linger 0 then close sends RST.
inline void resetAndClose(int fd)
{
    linger l = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

// A server-side PELKSocket on an accepted loopback connection and the raw
// client descriptor of that connection.
struct Connection {
    PELKSocket listener;
    PELKSocket server;
    int client = -1;

    Connection()
    {
        const int listenFd = listener.listen(0, true);
        client = connectTo(boundPort(listenFd));
        server = listener.waitAcceptClient();
    }
    ~Connection()
    {
        if (client >= 0)
            close(client);
    }
};

}  // namespace loopback
