// Market search: the text upper-cased, the client's refusal texts, and the
// fallback text for a failure without one.
#include <gtest/gtest.h>

#include <string>

#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

// Runs searches through the view and checks both ends: the request body the exchange received and
// the XML the caller gets. The logged-in cases cover a search that succeeds and a term the client
// refuses; a second fixture skips the login to provoke a failure that carries no text.
class Search : public ViewsTest {
protected:
    // The body of the last request whose head line names `operation`.
    std::string lastBody(const std::string& operation)
    {
        std::string found;
        // Requests are numbered from 1, and the scan runs on past a match so that the latest one
        // wins.
        for (int n = 1; n <= exchange.stat("requests"); ++n) {
            const std::string raw = exchange.request(n);
            const size_t end = raw.find("\r\n\r\n");
            if (raw.substr(0, raw.find("\r\n")).find("/" + operation + "/") != std::string::npos)
                found = end == std::string::npos ? "" : raw.substr(end + 4);
        }
        return found;
    }
};

class LoggedOutSearch : public ViewsTest {
protected:
    bool logIn() const override { return false; }
};

TEST_F(Search, LowerCaseTextIsSearchedUpperCased)
{
    load(R"({"marketId":"1.700","catalogue":{"marketName":"Win","event":{"name":"ASCOT 14:30"}},)"
         R"("book":{"runners":[{"selectionId":1}]}})");
    const std::string reply = ovviews::searchAllMarkets("ascot");
    EXPECT_NE(lastBody("listMarketCatalogue").find(R"("textQuery":"ASCOT")"), std::string::npos)
        << lastBody("listMarketCatalogue");
    int result = 0, code = 0;
    std::string text;
    // The direct search sends its own request, already in upper case, so it must come after the
    // body check above; otherwise that check would read this request instead of the view's.
    const std::string items = client->searchEvents(1, "ASCOT", result, code, text);
    ASSERT_EQ(result, 0);
    EXPECT_NE(items.find("<sport>"), std::string::npos) << items;
    // Exchange 2 has no pooled connection: its search adds nothing.
    EXPECT_EQ(reply, "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>" + items + "</OVR>");
}

TEST_F(Search, RefusedTermAnswersTheClientsCodeAndText)
{
    // Four characters with its blanks, but only two count towards the minimum of three.
    EXPECT_EQ(ovviews::searchAllMarkets(" ab "),
              "<OVR><ErrorCode>-3</ErrorCode><ErrorText>Search term must be at least 3 characters "
              "in length and cannot start with *</ErrorText></OVR>");
}

TEST_F(LoggedOutSearch, FailureWithoutTextAnswersTheUnknownError)
{
    EXPECT_EQ(ovviews::searchAllMarkets("ascot"),
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>An unknown error "
              "occurred.</ErrorText></OVR>");
}

}  // namespace
