#pragma once
// Test-side access to the local test exchange (tests/exchange/): one
// isolated instance per test, scripted through the control port. The
// control calls use raw loopback sockets, not the code under test.
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/net/loopback.h"

class TestExchange {
public:
    // A fresh instance presenting `cert` ("localhost", "wrongname",
    // "untrusted"), dropping its first `drops` connections before the TLS
    // handshake.
    explicit TestExchange(const std::string& cert = "localhost", int drops = 0)
    {
        const std::string reply = control("POST", "/instances",
                                          "{\"cert\":\"" + cert + "\",\"drop_before_handshake\":" +
                                              std::to_string(drops) + "}");
        mId = number(reply, "\"id\": ");
        mHttpsPort = number(reply, "\"https_port\": ");
        mHttpPort = number(reply, "\"http_port\": ");
    }
    ~TestExchange() { control("DELETE", "/instances/" + std::to_string(mId), ""); }
    TestExchange(const TestExchange&) = delete;
    TestExchange& operator=(const TestExchange&) = delete;

    bool ready() const { return mId >= 0 && mHttpsPort > 0; }
    std::string https() const { return "https://localhost:" + std::to_string(mHttpsPort); }
    std::string http() const { return "http://localhost:" + std::to_string(mHttpPort); }
    int httpsPort() const { return mHttpsPort; }

    // Adds one script (a JSON object without its braces' "path"): see
    // tests/exchange/scripts.py.
    void script(const std::string& path, const std::string& json)
    {
        std::string body = "{\"path\":\"" + path + "\"" + (json.empty() ? "" : "," + json) + "}";
        control("POST", base() + "/scripts", body);
    }

    // connections, handshakes, requests, sni
    std::map<std::string, std::string> stats()
    {
        std::map<std::string, std::string> values;
        std::istringstream lines(bodyOf(control("GET", base() + "/stats", "")));
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }
    int stat(const std::string& name) { return std::atoi(stats()[name].c_str()); }

    // The raw bytes of request n (1-based) and the connection it came on.
    std::string request(int n, int* connection = nullptr)
    {
        const std::string reply = control("GET", base() + "/requests/" + std::to_string(n), "");
        if (connection)
            *connection = number(reply, "X-Connection: ");
        return bodyOf(reply);
    }

    static std::string caFile()
    {
        const char* file = std::getenv("SSL_CERT_FILE");
        return file ? file : "";
    }

private:
    std::string base() const { return "/instances/" + std::to_string(mId); }

    static int controlPort()
    {
        const std::string ca = caFile();
        std::ifstream in(ca.substr(0, ca.rfind('/')) + "/control_port");
        int port = 0;
        in >> port;
        return port;
    }

    static std::string control(const std::string& method, const std::string& path, const std::string& body)
    {
        const int fd = loopback::connectTo(controlPort());
        if (fd < 0)
            return "";
        loopback::sendAll(fd, method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        std::string reply = loopback::readAll(fd);
        close(fd);
        return reply;
    }

    static std::string bodyOf(const std::string& reply)
    {
        const size_t at = reply.find("\r\n\r\n");
        return at == std::string::npos ? "" : reply.substr(at + 4);
    }

    static int number(const std::string& text, const std::string& key)
    {
        const size_t at = text.find(key);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
    }

    int mId = -1;
    int mHttpsPort = -1;
    int mHttpPort = -1;
};
