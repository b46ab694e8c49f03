#pragma once
// Test-side access to the local test exchange (tests/test_exchange/): one
// isolated instance per test, scripted and set through the control port.
// The control calls use raw loopback sockets, not the code under test.
//
// Each control operation of the stateful exchange has one call, named as
// its control path (tests/test_exchange/control.py): it sends a JSON object
// (empty text: change nothing) and returns the reply's JSON text.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "exchange/exchange_config.h"
#include "foundation/doc/doc_document.h"
#include "foundation/home.h"
#include "tests/net/loopback.h"

class TestExchange {
public:
    // A fresh instance presenting `cert` ("localhost", "wrongname",
    // "untrusted"), dropping its first `drops` connections before the TLS
    // handshake.
    explicit TestExchange(const std::string& cert = "localhost", int drops = 0)
    {
        const std::string reply = control(
            "POST", "/instances",
            "{\"cert\":\"" + cert + "\",\"drop_before_handshake\":" + std::to_string(drops) + "}");
        mId = number(reply, "\"id\": ");
        mHttpsPort = number(reply, "\"https_port\": ");
        mHttpPort = number(reply, "\"http_port\": ");
        mTradingKey = text(reply, "trading_key");
        mTrainingKey = text(reply, "training_key");
        mUser = text(reply, "user");
        mPassword = text(reply, "password");
    }
    ~TestExchange() { control("DELETE", "/instances/" + std::to_string(mId), ""); }
    TestExchange(const TestExchange&) = delete;
    TestExchange& operator=(const TestExchange&) = delete;

    bool ready() const { return mId >= 0 && mHttpsPort > 0; }
    std::string https() const { return "https://localhost:" + std::to_string(mHttpsPort); }
    std::string http() const { return "http://localhost:" + std::to_string(mHttpPort); }
    int httpsPort() const { return mHttpsPort; }

    // Adds one script (a JSON object without its braces' "path"): see
    // tests/test_exchange/scripts.py.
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

    // The raw bytes of request n (1-based), the connection it came on and
    // the listener that took it ("main", "http" or a jurisdiction).
    std::string request(int n, int* connection = nullptr, std::string* listener = nullptr)
    {
        const std::string reply = control("GET", base() + "/requests/" + std::to_string(n), "");
        if (connection)
            *connection = number(reply, "X-Connection: ");
        if (listener) {
            const size_t at = reply.find("X-Listener: ");
            *listener = at == std::string::npos
                            ? ""
                            : reply.substr(at + 12, reply.find("\r\n", at) - at - 12);
        }
        return bodyOf(reply);
    }

    // The instance's keys and its one user.
    const std::string& tradingKey() const { return mTradingKey; }
    const std::string& trainingKey() const { return mTrainingKey; }
    const std::string& user() const { return mUser; }
    const std::string& password() const { return mPassword; }

    // {"listeners": [names], "gzip": bool, "min_stake": amount,
    // "matching": bool (at placement), "page_size": n (order listings)}
    std::string options(const std::string& json) { return operate("options", json); }
    // Keys, user, password, two-step "code", "login_answer",
    // "keep_alive": "NO_SESSION", "expire": true.
    std::string session(const std::string& json) { return operate("session", json); }
    // {"funds": {"UK": {...}, "AUSTRALIAN": {...}}, "details": {...}}
    std::string account(const std::string& json) { return operate("account", json); }
    // {"freeze": s} | {"offset": s} | {"real": true}, and "date_skew": s.
    std::string clock(const std::string& json) { return operate("clock", json); }
    // One fault ({"op", "kind", ...}, tests/test_exchange/faults.py), or
    // {"faults": [...]}, or {"clear": true}; empty: the pending faults and
    // the requests on hold.
    std::string faults(const std::string& json) { return operate("faults", json); }
    // {"op", "count"}, both optional: lets requests on hold go on.
    std::string release(const std::string& json = "{}") { return operate("release", json); }
    // {"down": true}: the main port refuses connections (those open are
    // closed) until {"down": false}.
    std::string outage(const std::string& json) { return operate("outage", json); }
    std::string records() { return operate("records", ""); }
    std::string reset() { return operate("reset", "{}"); }

    // Markets and orders (tests/test_exchange/control.py):
    // {"load": [market, ...], "move": [market, ...], "remove": [ids],
    // "clear": true, "demo": true, "drift": steps, "seed": n}; a market is
    // {"marketId", "startIn", "catalogue": {...}, "book": {...}} in the
    // reply shapes; "drift" moves the markets as the demo does.
    std::string markets(const std::string& json) { return operate("markets", json); }
    // {"betId", "size", "price"}: one more fill of an executable bet.
    std::string fill(const std::string& json) { return operate("fill", json); }
    // {"marketId", "winners": [selection ids]}: the market closes and settles.
    std::string settle(const std::string& json) { return operate("settle", json); }
    // {"place": {"marketId", "instructions"}} as placeOrders would,
    // {"refuse": n, "errorCode": code}; empty: the orders and the order
    // operations as they arrived.
    std::string orders(const std::string& json) { return operate("orders", json); }
    // {"menu": tree}, or {"menu": null} to build it from the markets again.
    std::string menu(const std::string& json) { return operate("menu", json); }

    // One more HTTPS listener for `jurisdiction`, sharing this instance's
    // state (the client's Host line carries no port); its port.
    int listenerPort(const std::string& jurisdiction)
    {
        const std::string reply = options("{\"listeners\":[\"" + jurisdiction + "\"]}");
        return number(reply, "\"" + jurisdiction + "\": ");
    }

    // One count of the records' operations table ("requests", "refused",
    // "instructions", "max_in_flight"); 0 when the operation was not seen.
    int count(const std::string& operation, const std::string& name)
    {
        const std::string json = records();
        pelkXMLDoc document;
        if (!document.parseJSONFromCString(json.c_str(), static_cast<long>(json.size())))
            return -1;
        int value = 0;
        document.find("//operations/" + operation + "/" + name)->getValue(value);
        return value;
    }

    // Writes "exchange.conf" (mode 0600) into the data directory of the
    // test's HOME: every host at this instance, identity hosts at the ports
    // of `identityPorts` where given, and the instance's keys.
    bool writeConfig(const std::map<std::string, int>& identityPorts = {})
    {
        const std::string directory = pelkDataDirectory();
        if (directory.empty())
            return false;
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        const std::string path = directory + "exchange.conf";
        std::ofstream out(path, std::ios::trunc);
        if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0)
            return false;
        out << "endpoint1=" << https() << "\nendpoint2=" << https() << "\n";
        for (const char* jurisdiction : ngExchangeConfig::kJurisdictions) {
            const auto port = identityPorts.find(jurisdiction);
            out << "identity." << jurisdiction
                << "=localhost:" << (port == identityPorts.end() ? mHttpsPort : port->second)
                << "\n";
        }
        out << "appkey.trading=" << mTradingKey << "\nappkey.training=" << mTrainingKey << "\n";
        out.close();
        return !out.fail();
    }

    static std::string caFile()
    {
        const char* file = std::getenv("SSL_CERT_FILE");
        return file ? file : "";
    }

private:
    std::string base() const { return "/instances/" + std::to_string(mId); }

    std::string operate(const std::string& name, const std::string& json)
    {
        return bodyOf(json.empty() ? control("GET", base() + "/" + name, "")
                                   : control("POST", base() + "/" + name, json));
    }

    static int controlPort()
    {
        const std::string ca = caFile();
        std::ifstream in(ca.substr(0, ca.rfind('/')) + "/control_port");
        int port = 0;
        in >> port;
        return port;
    }

    static std::string control(const std::string& method, const std::string& path,
                               const std::string& body)
    {
        const int fd = loopback::connectTo(controlPort());
        if (fd < 0)
            return "";
        loopback::sendAll(
            fd, method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: "
                    + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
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

    // The value of a string member "name" of a flat JSON text (no escapes).
    static std::string text(const std::string& json, const std::string& name)
    {
        const std::string key = "\"" + name + "\": \"";
        const size_t at = json.find(key);
        if (at == std::string::npos)
            return "";
        const size_t start = at + key.size();
        return json.substr(start, json.find('"', start) - start);
    }

    int mId = -1;
    int mHttpsPort = -1;
    int mHttpPort = -1;
    std::string mTradingKey;
    std::string mTrainingKey;
    std::string mUser;
    std::string mPassword;
};
