#pragma once
// A test of the local test exchange's markets and orders as the client
// meets them: an instance, its "exchange.conf" in a temporary HOME, a
// logged-in session, and calls through pelkHTTPRequest with the client's
// head. Replies are read back as documents of the document model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "exchange/exchange_config.h"
#include "net/http_request.h"
#include "tests/net/test_exchange.h"
#include "tests/support/temp_home.h"

// Calls that are not about time-outs wait generously: a loaded machine can
// hold the test exchange up for a moment.
constexpr int kExchangePatience = 15;

class ExchangeApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        gTimeout = kExchangePatience;
        ASSERT_TRUE(exchange.writeConfig());
        config = ngExchangeConfig::load();
        ASSERT_TRUE(config.ok()) << config.error();
        token = logIn();
        ASSERT_FALSE(token.empty());
    }

    std::string logIn()
    {
        pelkHTTPRequest request;
        request.addRequestHeader("X-Application", config.tradingKey());
        request.addRequestHeader("Content-Type", "application/x-www-form-urlencoded");
        request.setParameter("username", exchange.user());
        request.setParameter("password", exchange.password());
        request.getSocket()->setTimeout(kExchangePatience);
        if (!request.invokeRequest("https://" + config.identityHost("uk") + "/api/login",
                                   pelkHTTPRequest::methodPost, nullptr))
            return "";
        return request.reply.find("//token")->getValue();
    }

    // One betting operation with the client's head; false when no reply came.
    bool call(pelkHTTPRequest& request, const std::string& operation, const std::string& body,
              int timeout = kExchangePatience)
    {
        request.clear();
        request.addRequestHeader("Accept", "application/json");
        request.addRequestHeader("X-Application", config.tradingKey());
        request.addRequestHeader("Content-Type", "application/json");
        request.addRequestHeader("X-Authentication", token);
        request.addRequestHeader("Accept-Encoding", "gzip");
        request.setJSONParameter(body);
        request.getSocket()->setTimeout(timeout);
        return request.invokeRequest(config.endpoint(1) + "/exchange/betting/rest/v1.0/" + operation
                                         + "/",
                                     pelkHTTPRequest::methodPost, nullptr);
    }

    // The reply of an operation that must answer 200 (see Json below).
    std::unique_ptr<pelkHTTPRequest> answer(const std::string& operation, const std::string& body)
    {
        auto request = std::make_unique<pelkHTTPRequest>();
        EXPECT_TRUE(call(*request, operation, body)) << operation;
        EXPECT_EQ(request->getHttpStatus(), 200)
            << operation << ": " << request->reply.find("//errorDetails")->getValue();
        return request;
    }

    // A one-instruction placeOrders body.
    static std::string placement(const std::string& market, long selection, const std::string& side,
                                 double size, double price,
                                 const std::string& persistence = "LAPSE")
    {
        return "{\"marketId\":\"" + market
               + "\",\"instructions\":[{\"orderType\":\"LIMIT\",\"selectionId\":"
               + std::to_string(selection) + ",\"side\":\"" + side + "\",\"limitOrder\":{\"size\":"
               + std::to_string(size) + ",\"price\":" + std::to_string(price)
               + ",\"persistenceType\":\"" + persistence + "\"}}]}";
    }

    static std::string bookRequest(const std::string& ids)
    {
        return "{\"marketIds\": [" + ids
               + "], \"priceProjection\": { \"priceData\":[ \"EX_ALL_OFFERS\",\"EX_TRADED\" ], "
                 "\"virtualise\": true }, "
                 "\"orderProjection\": \"ALL\", \"matchProjection\": \"NO_ROLLUP\" }";
    }

    TempHome home;
    TestExchange exchange;
    ngExchangeConfig config;
    std::string token;
};

// A parsed JSON reply (a control reply's text, or an API call's reply
// document, which gzip replies leave as the only readable form) and the
// value at a path of it ("" when not found).
class Json {
public:
    explicit Json(const std::string& text)
        : mText(std::make_unique<std::string>(text)),
          mOwn(std::make_unique<pelkXMLDoc>()),
          mDocument(mOwn.get())
    {
        parsed = mDocument->parseJSONFromCString(mText->c_str(), static_cast<long>(mText->size()));
    }
    explicit Json(std::unique_ptr<pelkHTTPRequest> request)
        : mRequest(std::move(request)),
          mDocument(&mRequest->reply),
          parsed(mDocument->getRootNode() != nullptr)
    {
    }

    // "//name" searches the document; any other path is walked step by step
    // from the root, "name[n]" taking the n-th child of that name (1-based),
    // so nested members of one name ("children/children") read as written.
    std::string operator()(const std::string& path) { return node(path)->getValue(); }
    bool has(const std::string& path) { return node(path)->found(); }
    pelkXMLNode* root() { return mDocument->getRootNode(); }
    // An empty array: no element with members.
    bool empty() { return count("", "anon") == 0; }

    pelkXMLNode* node(const std::string& path)
    {
        if (path.rfind("//", 0) == 0 || !root())
            return mDocument->find(path);
        pelkXMLNode* at = root();
        std::stringstream steps(path);
        for (std::string step; std::getline(steps, step, '/');) {
            const size_t bracket = step.find('[');
            const int wanted =
                bracket == std::string::npos ? 1 : std::atoi(step.c_str() + bracket + 1);
            const std::string name = step.substr(0, bracket);
            pelkXMLNode* next = nullptr;
            for (int i = 0, seen = 0; !next && i < at->childCount(); ++i)
                if (at->childAt(i)->nodeNameEquals(name.c_str(), false) && ++seen == wanted)
                    next = at->childAt(i);
            if (!next)
                return pelkXMLNode::returnNotFound();
            at = next;
        }
        return at;
    }

    // How many children named `name` `path` has: the length of an array member.
    int count(const std::string& path, const std::string& name)
    {
        pelkXMLNode* parent = path.empty() ? root() : node(path);
        int n = 0;
        for (int i = 0; parent && parent->found() && i < parent->childCount(); ++i)
            n += parent->childAt(i)->nodeNameEquals(name.c_str(), false)
                 && parent->childAt(i)->childCount() > 0;
        return n;
    }

private:
    std::unique_ptr<std::string> mText;  // the parsed document's slices point into it
    std::unique_ptr<pelkHTTPRequest> mRequest;
    std::unique_ptr<pelkXMLDoc> mOwn;
    pelkXMLDoc* mDocument;

public:
    bool parsed = false;
};
