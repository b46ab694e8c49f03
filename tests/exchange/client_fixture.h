#pragma once
// The exchange client against a fresh instance of the test exchange, with
// "exchange.conf" written into a temporary HOME. Paced calls run on the
// virtual client clock unless a test asks for the offset clock (ages and
// intervals), which it must do before the login it ages.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/betfair_ng.h"
#include "foundation/doc/doc_document.h"
#include "tests/exchange/ng_clock_mode.h"
#include "tests/net/test_exchange.h"
#include "tests/support/temp_home.h"

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        virtualClock.emplace();
        ASSERT_TRUE(exchange.writeConfig());
        client = pelkBetfairNg::instance();
        ASSERT_TRUE(client->configurationError().empty()) << client->configurationError();
    }

    void TearDown() override
    {
        client.reset();
        pelkBetfairNg::terminate();
    }

    // Ends the client and builds the next one (its configuration read again).
    void renewClient()
    {
        client.reset();
        pelkBetfairNg::terminate();
        client = pelkBetfairNg::instance();
    }

    // Switches to the offset clock (real pacing; ages moved by `set`).
    void useOffsetClock()
    {
        virtualClock.reset();
        offsetClock.emplace(0);
    }

    int login(const std::string& jurisdiction = "uk")
    {
        return client->login(exchange.user(), exchange.password(), "", jurisdiction);
    }

    int requests() { return exchange.stat("requests"); }
    int count(const std::string& operation) { return exchange.count(operation, "requests"); }

    // A listing of `operation` whose first page passes and whose second
    // fails each way in turn: `read` ends with that way's code after the two
    // requests, the operations `untouched` send nothing meanwhile, and
    // `nothingKept` checks what the failed read left.
    void eachSecondPageFault(const std::string& operation, const std::function<int()>& read,
                             const std::function<void()>& nothingKept,
                             const std::vector<std::string>& untouched = {})
    {
        const struct {
            const char* kind;
            int expected;
        } cases[] = {
            {R"("kind":"reset")", -3},
            {R"("kind":"close")", -3},
            {R"("kind":"status")", -4},
            {R"("kind":"status","status":503,"body":"json")", -4},
            {R"("kind":"truncated_gzip")", -3},
            {R"("kind":"malformed_json")", -4},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.kind);
            const int before = count(operation);
            std::vector<int> others;
            for (const std::string& other : untouched)
                others.push_back(count(other));
            exchange.faults(R"({"op":")" + operation + R"(","skip":1,)" + c.kind + "}");
            EXPECT_EQ(read(), c.expected);
            EXPECT_EQ(count(operation), before + 2);
            for (size_t i = 0; i < untouched.size(); ++i)
                EXPECT_EQ(count(untouched[i]), others[i]) << untouched[i];
            nothingKept();
            exchange.faults(R"({"clear":true})");
        }
    }

    // The head lines of request n, in order, and its body.
    std::vector<std::string> headLines(int n, std::string* body = nullptr)
    {
        const std::string raw = exchange.request(n);
        const size_t end = raw.find("\r\n\r\n");
        if (body)
            *body = end == std::string::npos ? "" : raw.substr(end + 4);
        std::vector<std::string> lines;
        std::istringstream in(raw.substr(0, end));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // One header's value in request n; empty when absent.
    std::string header(int n, const std::string& name)
    {
        for (const std::string& line : headLines(n))
            if (line.rfind(name + ": ", 0) == 0)
                return line.substr(name.size() + 2);
        return "";
    }

    // The one live token the exchange has issued.
    std::string liveToken()
    {
        const std::string json = exchange.session("");
        pelkXMLDoc document;
        document.parseJSONFromCString(json.c_str(), static_cast<long>(json.size()));
        return document.find("//live_tokens")->getValue();
    }

    TempHome home;
    TestExchange exchange;
    std::optional<VirtualNgClock> virtualClock;
    std::optional<OffsetNgClock> offsetClock;
    std::shared_ptr<pelkBetfairNg> client;
};
