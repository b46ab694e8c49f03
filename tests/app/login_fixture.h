#pragma once
// Login and logout through the application against the test exchange; the
// worker fixture's TearDown stops whatever a login started.
#include <string>

#include "tests/app/workers_fixture.h"

namespace login_test {

// The content of the reply's first <name> element; "?" when it is missing.
inline std::string element(const std::string& reply, const std::string& name)
{
    const std::string open = "<" + name + ">";
    const size_t start = reply.find(open);
    const size_t end = reply.find("</" + name + ">");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return "?";
    return reply.substr(start + open.size(), end - start - open.size());
}

}  // namespace login_test

class LoginTest : public WorkersTest {
protected:
    void TearDown() override
    {
        WorkersTest::TearDown();
        loggedIn.store(false);
    }

    std::string login(const std::string& password, const std::string& code = "")
    {
        return gApp.login(exchange.user(), password, code, "uk");
    }
    std::string login() { return login(exchange.password()); }

    // Requests of an identity path ("/api/login", "/api/logout") so far, raw.
    std::vector<std::string> identityRequests(const std::string& path)
    {
        std::vector<std::string> found;
        const int total = exchange.stat("requests");
        for (int n = 1; n <= total; ++n) {
            const std::string raw = exchange.request(n);
            if (raw.rfind("POST " + path + " ", 0) == 0)
                found.push_back(raw);
        }
        return found;
    }

    std::string liveToken()
    {
        const std::string json = exchange.session("");
        pelkXMLDoc document;
        document.parseJSONFromCString(json.c_str(), static_cast<long>(json.size()));
        return document.find("//live_tokens")->getValue();
    }
};
