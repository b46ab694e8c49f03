// A pooled request left by an exception may hold a written request whose
// reply it never read: its connection must not be handed out again, so the
// next call on that pool slot connects afresh. Left normally (also from a
// destructor that runs while an exception unwinds), the connection is kept.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "net/http_request.h"
#include "tests/exchange/client_fixture.h"

namespace {

class ClientPoolUnwind : public ClientTest {
protected:
    // One real funds call on the pooled request; the connection it came on.
    int callOn(pelkBetfairNg::PooledRequest& pooled)
    {
        pelkHTTPRequest& request = *pooled.get();
        client->prepareHeader(&request, false);
        request.setJSONParameter(R"({"wallet":"UK"})");
        request.getSocket()->setTimeout(pelkBetfairNg::kFundsTimeout);
        EXPECT_TRUE(request.invokeRequest(client->getUrlPrefix(1, false) + "/getAccountFunds/",
                                          pelkHTTPRequest::methodPost, nullptr))
            << request.errorText;
        EXPECT_EQ(request.getHttpStatus(), 200);
        EXPECT_GE(request.getSocket()->getFd(), 0);
        return lastConnection();
    }

    int lastConnection()
    {
        int connection = -1;
        exchange.request(requests(), &connection);
        return connection;
    }

    // Makes the next pooled call take the request released last: every
    // other request of the pool is held until `releaseHeld`.
    void holdAllButLast()
    {
        for (int i = 1; i < pelkBetfairNg::kPoolSize; ++i) {
            held.push_back(client->getConnection(1));
            ASSERT_NE(held.back(), nullptr);
        }
    }

    void releaseHeld()
    {
        for (pelkHTTPRequest* request : held)
            client->releaseConnection(1, request);
        held.clear();
    }

    std::vector<pelkHTTPRequest*> held;
};

enum class Leave { normally, byException, normallyWhileUnwinding };

// Runs `use` inside a destructor while an exception unwinds past it.
template <typename Use>
struct UseWhileUnwinding {
    Use use;
    ~UseWhileUnwinding() { use(); }
};

}  // namespace

TEST_F(ClientPoolUnwind, OnlyAnExceptionLeavingTheScopeDropsTheConnection)
{
    struct Case {
        Leave leave;
        bool freshConnection;
    };
    for (const Case& c : {Case{Leave::normally, false}, Case{Leave::byException, true},
                          Case{Leave::normallyWhileUnwinding, false}}) {
        SCOPED_TRACE(static_cast<int>(c.leave));
        ASSERT_EQ(login(), 0);
        int used = -1;
        const auto takeAndCall = [&] {
            pelkBetfairNg::PooledRequest pooled(*client, 1);
            ASSERT_TRUE(pooled);
            used = callOn(pooled);
            if (c.leave == Leave::byException)
                throw std::runtime_error("left after the call");
        };
        try {
            if (c.leave == Leave::normallyWhileUnwinding) {
                UseWhileUnwinding<decltype(takeAndCall)> guard{takeAndCall};
                throw std::runtime_error("unwinding past the guard");
            }
            takeAndCall();
        } catch (const std::runtime_error&) {
        }
        ASSERT_GT(used, 0);

        holdAllButLast();
        int result = 0, code = 0;
        std::string text;
        client->getWallet(1, result, code, text);
        EXPECT_EQ(result, pelkBetfairNg::kSuccess) << text;
        if (c.freshConnection)
            EXPECT_NE(lastConnection(), used);
        else
            EXPECT_EQ(lastConnection(), used);
        releaseHeld();
        renewClient();
    }
}
