// Refused training bets are said to be refused: what is certain before the
// placement is answered to the click, a later refusal by the simulator is
// kept on the market for the bets view.
#include <string>

#include "market/lock_hold.h"
#include "tests/sim/sim_fixture.h"

namespace {

class TrainingRefusal : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        makeMarket(kMarket, {"11-0", "12-0", "13-0"});
    }

    const char* certain(const std::string& key, int side, double price, double stake)
    {
        pelkMarket* market = client->marketFind("test", kMarket, 1, false);
        const char* refusal = sim->certainRefusal(*market, key, side, price, stake);
        market->unlock();
        return refusal;
    }

    std::vector<pelkBetRefusal> refusals()
    {
        pelkMarket* market = client->marketFind("test", kMarket, 1, false);
        market->unlock();
        return market->betRefusals.recent(kNow);
    }
};

TEST_F(TrainingRefusal, CertainRefusalsBeforeThePlacement)
{
    simTestWallet::set(20.0);
    // Lay money at 2.5 walks a lay of 10 at 4.0 down to a liability of 15.
    setBook(kMarket, "12-0", {}, {{2.5, 30}});
    const struct {
        const char* key;
        int side;
        double price;
        double stake;
        const char* refusal;
    } cases[] = {
        {"11-0", kBack, 3.03, 2, simMarket::kOffLadder},
        {"11-0", kBack, 1.0, 2, simMarket::kOffLadder},
        {"11-0", kLay, 1000.5, 2, simMarket::kOffLadder},
        {"11-0", kBack, 3.0, 20.01, simMarket::kNoFunds},
        {"11-0", kBack, 3.0, 20, nullptr},
        {"11-0", kLay, 3.0, 10.01, simMarket::kNoFunds},  // liability 20.02
        {"11-0", kLay, 3.0, 10, nullptr},
        {"12-0", kLay, 4.0, 10, nullptr},
        {"12-0", kLay, 4.0, 14, simMarket::kNoFunds},  // 21 at 2.5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.key << " " << c.side << " " << c.price << " " << c.stake);
        const char* refusal = certain(c.key, c.side, c.price, c.stake);
        EXPECT_EQ(refusal ? std::string(refusal) : "", c.refusal ? std::string(c.refusal) : "");
    }
    // With a bet on the market a larger one may hedge it: not certain.
    setBook(kMarket, "11-0", {{3.0, 100}}, {});
    ASSERT_EQ(place(kMarket, "11-0", kBack, 2.98, 10)->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(certain("11-0", kLay, 3.0, 15), nullptr);
    EXPECT_STREQ(certain("11-0", kLay, 3.03, 1), simMarket::kOffLadder);
}

TEST_F(TrainingRefusal, LaterRefusalsReachTheMarketsRefusalList)
{
    simTestWallet::set(5.0);
    auto lay = place(kMarket, "11-0", kLay, 3.0, 10);
    EXPECT_EQ(lay->mPlaceStatus, pelkOrderStatus::failed);
    auto offLadder = place(kMarket, "12-0", kBack, 3.03, 2);
    EXPECT_EQ(offLadder->mPlaceStatus, pelkOrderStatus::failed);
    setRemoved(kMarket, "13-0");
    EXPECT_EQ(place(kMarket, "13-0", kBack, 3.0, 2)->mPlaceStatus, pelkOrderStatus::failed);

    const std::vector<pelkBetRefusal> noted = refusals();
    ASSERT_EQ(noted.size(), 3u);
    EXPECT_EQ(noted[0].selectionId, "11-0");
    EXPECT_EQ(noted[0].text,
              "Training lay 10.00 at 3.00 refused: the training wallet cannot cover it.");
    EXPECT_EQ(noted[1].text, "Training back 2.00 at 3.03 refused: the price is not on the ladder.");
    EXPECT_EQ(noted[2].text, "Training back 2.00 at 3.00 refused: the runner is removed.");
    EXPECT_EQ(wallet(), 5);
}

// A reserve the wallet could cover but that cannot be saved is refused
// with the store's reason, not as a lack of funds.
TEST_F(TrainingRefusal, AWalletThatCannotBeSavedSaysSo)
{
    simTestWallet::failSaves("disk full");
    EXPECT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::failed);
    const std::vector<pelkBetRefusal> noted = refusals();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].text, "Training back 10.00 at 3.00 refused: the training wallet could not "
                             "be saved (disk full).");
    EXPECT_EQ(wallet(), 100);
}

}  // namespace
