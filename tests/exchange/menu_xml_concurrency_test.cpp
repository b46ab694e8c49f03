// Listings of the day's card and next-race searches on four threads while
// the menu is rebuilt and the filter document is stored again and again:
// every answer is one of those a quiet client gives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/exchange/menu_xml_fixture.h"

namespace {

class MenuXmlThreads : public MenuXmlTest {
protected:
    std::string card() const
    {
        return sport(
            "7", "Horse Racing",
            race("40.1", at(3600), "Galway", market("1.100", "Win", exchangeOf("1"))) + ","
                + race("40.2", at(7200), "Ascot", market("1.101", "Win", exchangeOf("1"))) + ","
                + race("41.1", at(1800), "Flemington", market("2.200", "Win", exchangeOf("2"))));
    }
};

}  // namespace

TEST_F(MenuXmlThreads, ListingsAndSearchesSeeWholeMenusAndFilters)
{
    install(card());
    MenuXmlAccess::venue(*client, "1_galway", "IRE");
    storeFilter();
    const std::string all = values(list("13"), "market");
    storeFilter({"includeIREHorseRacing", "includeAusExchange"});
    const std::string some = values(list("13"), "market");
    ASSERT_EQ(all, "200|100|101");
    ASSERT_EQ(some, "101");

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 80; ++i) {
                int result = 0, code = 0;
                std::string text;
                // A reload of the filter may mix two documents until the
                // next one: any subset of the card, in card order.
                const std::string got =
                    values(client->getMenuAsXML(1, "13", result, code, text), "market");
                static const std::set<std::string> valid{"200|100|101", "100|101", "200|101", "101",
                                                         "200|100",     "100",     "200",     ""};
                if (!valid.count(got))
                    ++wrong;
                int64_t number = 0, exchangeId = 0;
                client->nextHorseRace(number, exchangeId);
                if (!((number == 200 && exchangeId == 2) || (number == 100 && exchangeId == 1)
                      || (number == 101 && exchangeId == 1) || (number == 0 && exchangeId == 0)))
                    ++wrong;
            }
        });
    // Both writers pause briefly between rounds: each store writes the
    // database file, and the readers should get the lock in between.
    std::thread rebuilder([&] {
        while (!stop) {
            client->createMenuMap(
                parse(R"({"id":0,"name":"ROOT","type":"GROUP","children":[)" + card() + "]}"));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread storer([&] {
        for (int i = 0; !stop; ++i) {
            if (i % 2)
                storeFilter();
            else
                storeFilter({"includeIREHorseRacing", "includeAusExchange"});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (std::thread& reader : readers)
        reader.join();
    stop = true;
    rebuilder.join();
    storer.join();
    EXPECT_EQ(wrong.load(), 0);
}
