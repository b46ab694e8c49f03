#pragma once
// A logged-in client, the test exchange's market "1.500" (runner 11 offers
// 5 at 3.0 and 10 at 2.9 to backers, 7 at 3.1 and 9 at 3.2 to layers;
// runner 12 an empty ladder) followed by the client as market 500, and bet
// instructions for it, sent as order batches through the thread entry.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "market/bet_tools.h"
#include "foundation/conversions.h"
#include "foundation/json_string.h"
#include "exchange/order_records.h"
#include "market/bet.h"
#include "market/market.h"
#include "tests/exchange/client_fixture.h"
#include "tests/exchange/exchange_api_fixture.h"

class OrderTest : public ClientTest {
protected:
    static constexpr int kMarket = 500;

    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_EQ(login(), 0);
        ASSERT_NE(
            exchange
                .markets(
                    "{\"load\":[{\"marketId\":\"1.500\",\"book\":{\"runners\":[{\"selectionId\":11,"
                    "\"ex\":{\"availableToBack\":[{\"price\":3.0,\"size\":5},{\"price\":2.9,"
                    "\"size\":10}],\"availableToLay\":[{\"price\":3.1,\"size\":7},{\"price\":3.2,"
                    "\"size\":9}]}},{\"selectionId\":12}]}}]}")
                .find("1.500"),
            std::string::npos);
    }

    // The client's market 500, followed now (unlocked; the client keeps it).
    pelkMarket* follow()
    {
        pelkMarket* market = client->marketFind("test", kMarket, 1, true);
        if (market)
            market->unlock("test");
        return market;
    }

    // A queued placement, owned by the test.
    pelkBetTools* tool(long selection, int side, double stake, double price, int persistence = 0,
                       int market = kMarket)
    {
        auto made = std::make_unique<pelkBetTools>();
        made->mMarketId = market;
        made->mExchangeId = 1;
        made->mSelectionId = std::to_string(selection) + "-0";
        made->mSide = side;
        made->mStake = stake;
        made->mPrice = price;
        made->mPersistence = persistence;
        made->mPlaceStatus = pelkOrderStatus::queued;
        made->mInProgress.price = price;
        made->mInProgress.size = stake;
        tools.push_back(std::move(made));
        return tools.back().get();
    }

    static std::string placement(const pelkBetTools& tool)
    {
        return pelkBetfairNg::makePlaceLimitOrder(
            AsLong(tool.mSelectionId), 0, false, pelkBetfairNg::sideAsString(tool.mSide),
            tool.mStake, tool.mPrice, pelkBetfairNg::persistenceAsString(tool.mPersistence));
    }

    // One batch of placements, one instruction per tool.
    static BetOrdersLists placements(const std::vector<pelkBetTools*>& owners)
    {
        BetOrdersLists lists;
        for (pelkBetTools* owner : owners)
            lists.add(owner, placement(*owner), 0, false);
        return lists;
    }

    // Runs the batch on its own thread, as the entry points do.
    static void run(BetOrdersStruct& batch)
    {
        std::thread sender(processOrdersThread, &batch);
        sender.join();
    }

    // Places the tools as one "place" batch; the batch's result.
    int place(const std::vector<pelkBetTools*>& owners)
    {
        BetOrdersLists lists = placements(owners);
        BetOrdersStruct batch = lists.batch("place");
        run(batch);
        return batch.result;
    }

    // An owner acting on `betId` (its cancellation or update under way), a
    // placement of `selection` at `price` in market `market`.
    pelkBetTools* actingOn(const std::string& betId, long selection, double price,
                           int market = kMarket)
    {
        pelkBetTools* made = tool(selection, 0, 5, price, 0, market);
        made->mUpdateBetId = AsLong(betId);
        made->mCancelStatus = pelkOrderStatus::queued;
        made->mUpdateStatus = pelkOrderStatus::queued;
        return made;
    }

    // Sends one batch of `operation`: an instruction per (owner, bet id,
    // text); the batch's result.
    struct Item {
        pelkBetTools* owner;
        std::string betId;
        std::string text;
    };
    static int send(const std::string& operation, const std::vector<Item>& items)
    {
        BetOrdersLists lists;
        for (const Item& item : items)
            lists.add(item.owner, item.text, AsLong(item.betId), true);
        BetOrdersStruct batch = lists.batch(operation);
        run(batch);
        return batch.result;
    }

    // The exchange's next reply to `operation`, as written.
    void scriptReply(const std::string& operation, const std::string& reply)
    {
        exchange.script("/exchange/betting/rest/v1.0/" + operation + "/",
                        "\"times\":1,\"body\":" + AsJSONString(reply));
    }

    // The body of the last request the exchange saw.
    std::string lastBody()
    {
        std::string body;
        headLines(requests(), &body);
        return body;
    }

    // The bet ids the exchange holds, in placement order.
    std::vector<std::string> heldBets()
    {
        Json held(exchange.orders(""));
        std::vector<std::string> ids;
        for (int n = 1; held.has("orders[" + std::to_string(n) + "]"); ++n)
            if (std::string id = held("orders[" + std::to_string(n) + "]/betId"); !id.empty())
                ids.push_back(id);  // an empty list reads as one empty element
        return ids;
    }

    // A member of a bet the exchange holds; "" when it holds no such bet.
    std::string heldMember(const std::string& bet, const std::string& member)
    {
        Json held(exchange.orders(""));
        for (int n = 1; held.has("orders[" + std::to_string(n) + "]"); ++n) {
            const std::string order = "orders[" + std::to_string(n) + "]/";
            if (held(order + "betId") == bet)
                return held(order + member);
        }
        return "";
    }

    // One member of every bet the exchange holds, by bet id, from one
    // listing (a loop of heldMember calls lists them all again per bet).
    std::map<std::string, std::string> heldMembers(const std::string& member)
    {
        Json held(exchange.orders(""));
        std::map<std::string, std::string> values;
        pelkXMLNode* root = held.root();
        for (int i = 0; root && i < root->childCount(); ++i) {
            pelkXMLNode* order = root->childAt(i);
            if (!order->nodeNameEquals("orders", false))
                continue;
            std::string id, value;
            for (int j = 0; j < order->childCount(); ++j) {
                pelkXMLNode* field = order->childAt(j);
                if (field->nodeNameEquals("betId", false))
                    id = field->getValue();
                else if (field->nodeNameEquals(member.c_str(), false))
                    value = field->getValue();
            }
            if (!id.empty())
                values[id] = value;
        }
        return values;
    }

    // A bet placed through the exchange's control port (no client request);
    // its id, "" when refused.
    std::string standing(long selection, const std::string& side, double size, double price,
                         const std::string& persistence = "LAPSE")
    {
        Json placed(exchange.orders(
            "{\"place\":{\"marketId\":\"1.500\",\"instructions\":[{\"orderType\":\"LIMIT\","
            "\"selectionId\":"
            + std::to_string(selection) + ",\"side\":\"" + side + "\",\"limitOrder\":{\"size\":"
            + std::to_string(size) + ",\"price\":" + std::to_string(price)
            + ",\"persistenceType\":\"" + persistence + "\"}}]}}"));
        return placed("placed/instructionReports/betId");
    }

    // The bets the exchange lists among the current orders: something
    // matched or something left.
    std::set<std::string> currentBets()
    {
        const std::map<std::string, std::string> matched = heldMembers("sizeMatched");
        const std::map<std::string, std::string> remaining = heldMembers("sizeRemaining");
        std::set<std::string> ids;
        for (const auto& [id, size] : matched)
            if (const auto left = remaining.find(id);
                AsDouble(size) > 0 || (left != remaining.end() && AsDouble(left->second) > 0))
                ids.insert(id);
        return ids;
    }

    // A book poll with the bet-status update and the current orders: the
    // store holds every bet of the market, the active bets every current one.
    void expectReconciled(pelkMarket* market)
    {
        exchange.faults("{\"clear\":true}");
        ASSERT_EQ(client->getCompleteMarketPricesCompressed(market), 0);
        std::set<std::string> stored;
        market->lock();
        for (const auto& [id, bet] : market->bets->betsById)
            stored.insert(std::to_string(id));
        market->unlock();
        const std::vector<std::string> held = heldBets();
        EXPECT_EQ(stored, std::set<std::string>(held.begin(), held.end()));

        ASSERT_EQ(client->getCurrentBets(1), 0);
        std::set<std::string> active;
        client->lockActiveBets();
        for (const auto& [id, bet] : client->activeBets())
            active.insert(std::to_string(id));
        client->unlockActiveBets();
        EXPECT_EQ(active, currentBets());
    }

    std::vector<std::unique_ptr<pelkBetTools>> tools;
};
