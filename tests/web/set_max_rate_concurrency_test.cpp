// "/setMaxRate" on two connections at once: the rate in force and the
// stored one (which the next "/login" restores unbounded) agree after
// every pair, and the stored text is one of the two rates asked for.
#include <string>
#include <thread>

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

class SetMaxRateConcurrency : public LoginCommandsTest {
protected:
    void SetUp() override
    {
        LoginCommandsTest::SetUp();
        OVApp::appDataPath();
        ovReplaceHandlerStop({noPause, nullptr});
        first.start();
        second.start();
    }

    Connection first;
    Connection second;
};

}  // namespace

TEST_F(SetMaxRateConcurrency, TwoSetMaxRatesLeaveRateAndFileAgreeing)
{
    int disagreements = 0;
    for (int round = 0; round < 150; ++round) {
        std::thread other([&] {
            second.send(get("/setMaxRate?MaxRate=7"));
            EXPECT_EQ(second.reply(5000).status, 200);
        });
        first.send(get("/setMaxRate?MaxRate=20"));
        EXPECT_EQ(first.reply(5000).status, 200);
        other.join();
        const std::string stored = OVApp::loadFileData("MaxPollRate");
        EXPECT_TRUE(stored == "7" || stored == "20") << stored;
        if (stored != std::to_string(gMaxRate.load()))
            ++disagreements;
    }
    EXPECT_EQ(disagreements, 0);
}
