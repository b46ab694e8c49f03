// "/setMaxRate" with rates past the int range: they are out of range like
// any other rate above the highest (they used to wrap onto 5..20).
#include <string>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/entry.h"
#include "exchange/betfair_ng.h"
#include "tests/web/login_fixture.h"
#include "web/handler_stop.h"

using logintest::get;
using webtest::Connection;
using webtest::Reply;

namespace {

void noPause(int) {}

class SetMaxRateRange : public LoginCommandsTest {
protected:
    void SetUp() override
    {
        LoginCommandsTest::SetUp();
        OVApp::appDataPath();
        ovReplaceHandlerStop({noPause, nullptr});
        connection.start();
    }

    Connection connection;
};

}  // namespace

TEST_F(SetMaxRateRange, SetMaxRatePastIntRangeIsOutOfRange)
{
    // 2^32 + 10, 2^32 + 5, 2^64 + 12, -(2^32) + 12.
    for (const char* rate : {"4294967306", "4294967301", "18446744073709551628", "-4294967284"}) {
        SCOPED_TRACE(rate);
        gMaxRate.store(15);
        connection.send(get(std::string("/setMaxRate?MaxRate=") + rate));
        const Reply reply = connection.reply(5000);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(gMaxRate.load(), 20);
        EXPECT_EQ(OVApp::loadFileData("MaxPollRate"), "20");
    }
}
