#pragma once
// The local test exchange as a process of its own for one benchmark run,
// started in a new folder /tmp/ov_bench_<name>_XXXXXX that holds its ports
// and its CA (trusted through SSL_CERT_FILE from then on). It is stopped and
// its folder removed when the object goes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/net/loopback.h"

struct ExchangeProcess {
    std::string dir;
    int controlPort = 0;
    int httpsPort = 0;  // of its first instance, which the start made

    ExchangeProcess() = default;
    ExchangeProcess(const ExchangeProcess&) = delete;
    ExchangeProcess& operator=(const ExchangeProcess&) = delete;

    static std::string script()
    {
        return std::string(OV_SOURCE_DIR) + "/tests/test_exchange/exchange.py";
    }

    // Empty when the exchange runs, else why not.
    std::string launch(const std::string& name)
    {
        std::string pattern = "/tmp/ov_bench_" + name + "_XXXXXX";
        if (!mkdtemp(pattern.data()))
            return "no temporary folder";
        dir = pattern;
        if (std::system(
                ("python3 '" + script() + "' start --dir '" + dir + "' > '" + dir + "/start.txt'")
                    .c_str())
            != 0)
            return "the test exchange did not start";
        std::ifstream ports(dir + "/start.txt");
        std::string line;
        std::getline(ports, line);
        int httpPort = 0;
        if (std::sscanf(line.c_str(), "control_port=%d https_port=%d http_port=%d", &controlPort,
                        &httpsPort, &httpPort)
            != 3)
            return "the test exchange did not say its ports";
        setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
        return "";
    }

    // One request to the control port; the reply's body, empty when none came.
    std::string control(const std::string& method, const std::string& path,
                        const std::string& body) const
    {
        const int fd = loopback::connectTo(controlPort);
        if (fd < 0)
            return "";
        loopback::sendAll(
            fd, method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: "
                    + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        const std::string reply = loopback::readAll(fd);
        close(fd);
        const size_t at = reply.find("\r\n\r\n");
        return at == std::string::npos ? "" : reply.substr(at + 4);
    }

    ~ExchangeProcess()
    {
        if (!dir.empty())
            std::system(
                ("python3 '" + script() + "' stop --dir '" + dir + "'; rm -rf '" + dir + "'")
                    .c_str());
    }
};
