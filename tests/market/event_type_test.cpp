/*
 * Checks how a pelkEventType takes its id, name and market count from a menu node, and when the
 * node counts as a sport. With the second argument true the node must have the type EVENT_TYPE and
 * there must be an id; with false an id is enough. The second test reads several nodes into one
 * object to fix what carries over.
 */
#include "market/event_type.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/market/event_test_replies.h"

TEST(EventType, ReadsNavigationMenuNodes)
{
    ParsedReply menu(R"({"children":[
        {"type":"EVENT_TYPE","name":"Soccer","id":"1","marketCount":5,"children":[]},
        {"type":"EVENT","name":"A Match","id":"30101"},
        {"type":"EVENT_TYPE","name":"Nameless id"},
        {"type":"EVENT_TYPE","id":"7","name":"Old","name":"Horse Racing","id":"7.1"},
        {"id":"4339","name":"Greyhound Racing"}]})");
    // The fields are filled even when the result is false, as the refused "A Match" shows. Where a
    // node has a member twice, the later one wins: "7" and "Old" give way to "7.1" and "Horse
    // Racing".
    const struct {
        bool required;
        bool result;
        const char* id;
        const char* name;
        int count;
    } cases[] = {
        {true, true, "1", "Soccer", 5},
        {true, false, "30101", "A Match", 0},
        {true, false, "", "Nameless id", 0},
        {true, true, "7.1", "Horse Racing", 0},
        {true, false, "4339", "Greyhound Racing", 0},
    };
    for (int i = 0; i < 5; ++i) {
        const auto& c = cases[i];
        pelkXMLNode* node = menu.element(i);
        pelkEventType sport;
        EXPECT_EQ(sport.fromJSON(node, c.required), c.result) << i;
        EXPECT_EQ(sport.getEventId(), c.id) << i;
        EXPECT_EQ(sport.getEventName(), c.name) << i;
        EXPECT_EQ(sport.getMarketCount(), c.count) << i;
        // Without the check every node with an id is a sport.
        EXPECT_EQ(pelkEventType().fromJSON(node, false), *c.id != '\0') << i;
    }

    const pelkEventType built(menu.element(1));
    EXPECT_EQ(built.getEventId(), "30101");
    const pelkEventType copy = built;
    EXPECT_EQ(copy.getEventName(), "A Match");
}

TEST(EventType, KeepsIdAndNameButNotTheCount)
{
    ParsedReply menu(
        R"([{"id":"1","name":"Soccer","marketCount":9},{"marketCount":3},{"type":"EVENT_TYPE"}])");
    pelkEventType sport;
    EXPECT_FALSE(sport.fromJSON(nullptr, false));
    ASSERT_TRUE(sport.fromJSON(menu.element(0), false));
    EXPECT_EQ(sport.getMarketCount(), 9);
    EXPECT_TRUE(sport.fromJSON(menu.element(1), false));  // the earlier id stays
    EXPECT_EQ(sport.getEventName(), "Soccer");
    EXPECT_EQ(sport.getMarketCount(), 3);
    // This node has no id of its own; the one kept from the first read satisfies the check. The
    // count is different: it drops from 3 to 0 because the node gives none.
    EXPECT_TRUE(sport.fromJSON(menu.element(2), true));
    EXPECT_EQ(sport.getMarketCount(), 0);
}
