// The training wallet in the settings store: defaults, numbers, texts that
// are no number, and amounts that are not finite (never stored).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/app.h"
#include "app/ksdb.h"
#include "tests/support/temp_home.h"

namespace {

class Wallet : public ::testing::Test {
protected:
    static std::string stored() { return KSDB().getSetting("trainingWallet"); }
    TempHome home;
};

TEST_F(Wallet, TextForms)
{
    struct Case {
        std::string text;
        std::string textAfter;
        std::string stored;
        double amount;
    };
    const Case cases[] = {
        {"", "100.00", "100.000000", 100},
        {"12.5", "12.5", "12.500000", 12.5},
        {"abc", "abc", "0.000000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        gApp.setTrainingWallet(text);
        EXPECT_EQ(text, c.textAfter);
        EXPECT_EQ(stored(), c.stored);
        EXPECT_EQ(gApp.mTrainingWallet.load(), c.amount);
        EXPECT_EQ(gApp.getTrainingWalletStr(), c.stored);
        EXPECT_EQ(gApp.getTrainingWallet(), c.amount);
    }
}

// Texts at the edges of what reads as a finite amount: each is kept and
// read back, or refused, whole; none crashes or stores a text that would
// read back otherwise than as kept (six places).
TEST_F(Wallet, WideTexts)
{
    struct Case {
        std::string text;
        double amount;
    };
    const Case cases[] = {
        {" 5", 5},
        {"5 ", 5},
        {"-0", 0},
        {"1e308", 1e308},
        {"0." + std::string(1 << 20, '0') + "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        std::string text = c.text;
        gApp.setTrainingWallet(text);
        EXPECT_EQ(text, c.text);
        EXPECT_DOUBLE_EQ(gApp.mTrainingWallet.load(), c.amount);
        EXPECT_DOUBLE_EQ(gApp.getTrainingWallet(), c.amount);
        EXPECT_FALSE(stored().empty());
    }
    std::string huge(1 << 20, '9');  // reads as infinite: refused
    gApp.setTrainingWallet(huge);
    EXPECT_EQ(huge, std::string(1 << 20, '9'));
    EXPECT_DOUBLE_EQ(gApp.getTrainingWallet(), 0.0);
    // Below 0, as text or amount: refused, the wallet as it was.
    std::string negative = "-1e308";
    gApp.setTrainingWallet(negative);
    gApp.setTrainingWallet(-0.01);
    EXPECT_EQ(negative, "-1e308");
    EXPECT_DOUBLE_EQ(gApp.getTrainingWallet(), 0.0);
}

TEST_F(Wallet, NonFiniteChangesNothing)
{
    std::string start = "42";
    gApp.setTrainingWallet(start);
    for (std::string text : {"nan", "inf", "-inf", "1e999", "-1e999", "NAN", "infinity"}) {
        SCOPED_TRACE(text);
        const std::string given = text;
        gApp.setTrainingWallet(text);
        EXPECT_EQ(text, given);
        EXPECT_EQ(stored(), "42.000000");
        EXPECT_EQ(gApp.mTrainingWallet.load(), 42.0);
    }
    for (double amount :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        gApp.setTrainingWallet(amount);
        EXPECT_EQ(stored(), "42.000000");
        EXPECT_EQ(gApp.mTrainingWallet.load(), 42.0);
    }
}

TEST_F(Wallet, NothingStoredGivesHundredAndStoresIt)
{
    EXPECT_EQ(gApp.getTrainingWallet(), 100.0);
    EXPECT_EQ(stored(), "100.000000");
    EXPECT_EQ(gApp.getTrainingWalletStr(), "100.000000");
}

TEST_F(Wallet, StoredNotFiniteReadsAsMissing)
{
    for (const char* bad : {"nan", "inf", "1e999"}) {
        SCOPED_TRACE(bad);
        KSDB().saveSetting("trainingWallet", bad);
        EXPECT_EQ(gApp.getTrainingWallet(), 100.0);
        EXPECT_EQ(stored(), "100.000000");
    }
}

TEST_F(Wallet, SaveStoresTheCachedAmount)
{
    gApp.mTrainingWallet.store(7.25);
    gApp.saveTrainingWallet();
    EXPECT_EQ(stored(), "7.250000");
}

}  // namespace
