#pragma once
// Free loopback ports for the entry's tests: six consecutive ones, found by
// binding each, so parallel tests and other programs are not disturbed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace entrytest {

inline int bindLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The lowest port the system hands out to sockets bound to no port (every
// outgoing connection of every test and browser running beside): a
// server's ports lie below it, or such a socket may take one between the
// pick and the server's bind.
inline int ephemeralLow()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    return range >> low && low > 21006 ? low : 32768;
}

// A base port whose six ports were free a moment ago, below the system's
// range for unnamed sockets.
inline int freeBasePort()
{
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<int> range(20000, ephemeralLow() - 6);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = range(pick);
        std::vector<int> held;
        for (int i = 0; i < 6; ++i) {
            const int fd = bindLoopback(base + i);
            if (fd < 0)
                break;
            held.push_back(fd);
        }
        const bool all = held.size() == 6;
        for (int fd : held)
            ::close(fd);
        if (all)
            return base;
    }
    return -1;
}

// A connected descriptor, or -1.
inline int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the peer sends until it closes (or resets).
inline std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return text;
        text.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace entrytest
