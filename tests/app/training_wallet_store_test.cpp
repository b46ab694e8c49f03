// The simulator's wallet through the application's entries: the setting in
// the settings database of a temporary HOME. While saves fail, a settlement
// or a reserve given back is kept in use and written with the next save
// that succeeds; a reserve that cannot be stored is refused with the
// store's reason.
#include <string>
#include <vector>

#include "app/app.h"
#include "tests/app/raw_sqlite.h"
#include "tests/sim/sim_fixture.h"

namespace {

class TrainingWalletStore : public SimTest {
protected:
    void installWallet() override { gApp.setTrainingWallet(100.0); }

    void failSaves()
    {
        raw::run(database, "CREATE TRIGGER noUpdate BEFORE UPDATE ON UserSettings BEGIN "
                           "SELECT RAISE(ABORT, 'disk full'); END;");
    }
    std::string stored()
    {
        return raw::one(database, "SELECT value FROM UserSettings WHERE name = 'trainingWallet'");
    }

    const std::string database = home.file("Documents/Orvello.db");
};

TEST_F(TrainingWalletStore, ChangesWhileSavesFailAreKeptUntilASaveSucceeds)
{
    ASSERT_EQ(wallet(), 100);
    failSaves();
    EXPECT_EQ(sim->settleWallet(25, "501-1"), 0);
    EXPECT_EQ(wallet(), 125);
    EXPECT_EQ(sim->settleWallet(-200, "501-1"), 75);
    EXPECT_EQ(wallet(), 0);
    EXPECT_EQ(sim->settleWallet(40, "501-1"), 0);
    EXPECT_TRUE(sim->addToWallet(10));   // a reserve given back
    EXPECT_FALSE(sim->addToWallet(-5));  // a reserve that cannot be stored
    EXPECT_EQ(wallet(), 50);
    EXPECT_EQ(gApp.getTrainingWalletStr(), "50.000000");
    EXPECT_EQ(stored(), "100.000000");

    raw::run(database, "DROP TRIGGER noUpdate;");
    EXPECT_EQ(sim->settleWallet(1, "501-1"), 0);
    EXPECT_EQ(stored(), "51.000000");
    EXPECT_EQ(wallet(), 51);
}

TEST_F(TrainingWalletStore, AReserveThatCannotBeSavedIsRefusedWithTheStoresReason)
{
    makeMarket(kMarket, {"11-0", "12-0", "13-0"});
    failSaves();
    EXPECT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::failed);
    pelkMarket* market = client->marketFind("test", kMarket, 1, false);
    market->unlock();
    const std::vector<pelkBetRefusal> noted = market->betRefusals.recent(kNow);
    ASSERT_EQ(noted.size(), 1u);
    const std::string said = "Training back 10.00 at 3.00 refused: the training wallet could not "
                             "be saved (";
    EXPECT_EQ(noted[0].text.substr(0, said.size()), said) << noted[0].text;
    EXPECT_NE(noted[0].text.find("disk full"), std::string::npos) << noted[0].text;
    EXPECT_EQ(wallet(), 100);
}

}  // namespace
