// The bet lists' check of the market texts they show (name, currency,
// in-play text, each runner's key and name), compared in place with the kept
// copy: it finds every change of the sequence, a text moving from one field
// to the next and runners added or dropped included, and none where the
// texts are the same again.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "tests/views/views_fixture.h"
#include "views/bets_cache.h"

namespace {

constexpr int kTextsMarket = 7531;

class BetsCacheTexts : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        market = follow(kTextsMarket);
        ASSERT_NE(market, nullptr);
    }
    void TearDown() override
    {
        if (market != nullptr)
            market->unlock();
        ViewsTest::TearDown();
    }

    // The texts the lists show, in the order the check reads them.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out = {market->mName.peek(), market->mCurrencyCode.peek(),
                                        market->inPlayText};
        for (const auto& [key, runner] : market->runners) {
            out.push_back(key);
            out.push_back(runner.name.peek());
        }
        return out;
    }

    bool refresh()
    {
        pelkLockHold hold(market->bets->betsLock, "test");
        return OVBetListsCache::of(*market).refresh(*market);
    }

    pelkMarket* market = nullptr;
};

TEST_F(BetsCacheTexts, EveryChangeOfTheTextsAndNoOther)
{
    // Texts that run into each other when joined: "ab" + "" is "a" + "b".
    const std::vector<std::string> words = {
        "", "a", "b", "ab", "ba", "a]]><x/>", std::string(3000, 'n'), "Runner 1", "1-0"};
    std::mt19937 random(107);
    const auto word = [&] { return words[random() % words.size()]; };
    refresh();
    std::vector<std::string> before = texts();
    EXPECT_FALSE(refresh());
    for (int step = 0; step < 3000; ++step) {
        switch (random() % 7) {
        case 0: market->mName.store(word()); break;
        case 1: market->mCurrencyCode.store(word()); break;
        case 2: market->inPlayText = word(); break;
        case 3:
            market->runners[word()];  // a runner added, or one already there
            break;
        case 4:
            market->runners.erase(word());  // the texts a prefix of the kept ones
            break;
        default:
            if (!market->runners.empty()) {
                auto it = market->runners.begin();
                std::advance(it, random() % market->runners.size());
                it->second.name.store(word());
            }
            break;
        }
        const std::vector<std::string> now = texts();
        SCOPED_TRACE("step " + std::to_string(step));
        EXPECT_EQ(refresh(), now != before);
        EXPECT_FALSE(refresh());
        before = now;
    }
}

}  // namespace
