// The reason a refused placement gives: a request refused whole names its
// reason at the request ("MARKET_SUSPENDED") and points each instruction
// there ("ERROR_IN_ORDER"); the request's reason is the one kept.
#include "foundation/json_string.h"

#include "tests/exchange/order_fixture.h"

namespace {

class PlaceOrdersRefusalCode : public OrderTest {
protected:
    void scriptReply(const std::string& reply)
    {
        exchange.script("/exchange/betting/rest/v1.0/placeOrders/",
                        "\"times\":1,\"body\":" + AsJSONString(reply));
    }
};

TEST_F(PlaceOrdersRefusalCode, TheRequestsReasonStandsForAnInstructionPointingAtIt)
{
    ASSERT_NE(follow(), nullptr);
    const struct {
        const char* request;      // the request's "errorCode" ("" none)
        const char* instruction;  // the instruction's ("" none)
        const char* kept;
    } cases[] = {
        {"MARKET_SUSPENDED", "ERROR_IN_ORDER", "MARKET_SUSPENDED"},
        {"MARKET_SUSPENDED", "", "MARKET_SUSPENDED"},
        {"INSUFFICIENT_FUNDS", "INVALID_ODDS", "INVALID_ODDS"},
        {"", "ERROR_IN_ORDER", "ERROR_IN_ORDER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " / " + c.instruction);
        pelkBetTools* owner = tool(11, 0, 2, 4.0);
        std::string report = R"({"status":"FAILURE")";
        if (*c.instruction)
            report += R"(,"errorCode":")" + std::string(c.instruction) + "\"";
        std::string whole = R"({"status":"FAILURE")";
        if (*c.request)
            whole += R"(,"errorCode":")" + std::string(c.request) + "\"";
        scriptReply(whole + R"(,"instructionReports":[)" + report + "]}");
        EXPECT_EQ(place({owner}), 0);
        EXPECT_EQ(owner->mPlaceStatus, pelkOrderStatus::failed);
        EXPECT_EQ(owner->mPlaceErrorCode, c.kept);
    }
}

}  // namespace
