// The stake sets and panel settings the front end keeps on the server, and
// the sound switch they carry, in a temporary HOME; each test is its own
// process, so the settings cache starts empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/ksdb.h"
#include "foundation/doc/doc_document.h"
#include "tests/support/temp_home.h"
#include "app/stakes.h"

namespace {

// Checks the stake settings on one thread: the exact text written for stake sets and panel, the
// default used when there is nothing to store, and the sound switch that follows from the text.
// The tests write or read through the app, then compare the stored setting and the switch. Both
// operations set the switch, so a test that needs to prove a change first puts it in the opposite
// state.
const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";

// Written out, not built: the text the front end reads.
const std::string kDefaultStakes =
    "<globalStakes>"
    "<stakeSet><name>STAKESET-STAKE</name>"
    "<button>2</button><button>4</button><button>6</button><button>8</button>"
    "<button>10</button><button>12</button><button>14</button><button>21</button>"
    "</stakeSet>"
    "<stakeSet><name>STAKESET-LIABILITY</name>"
    "<button>5</button><button>7.50</button><button>10</button><button>12.50</button>"
    "<button>15</button><button>17.50</button><button>20</button><button>30</button>"
    "</stakeSet>"
    "<stakeSet><name>STAKESET-TICK</name>"
    "<button>1</button><button>2</button><button>3</button><button>4</button>"
    "<button>5</button><button>6</button><button>7</button>"
    "</stakeSet>"
    "<stakeSet><name>STAKESET-HEDGEDTICK</name>"
    "<button>2</button><button>5</button><button>10</button><button>15</button>"
    "<button>20</button><button>25</button><button>30</button>"
    "</stakeSet>"
    "<stakeSet><name>STAKESET-PERCENTBANK</name>"
    "<button>1</button><button>2.5</button><button>5</button><button>7.5</button>"
    "<button>10</button><button>15</button><button>20</button>"
    "</stakeSet>"
    "</globalStakes>"
    "<openTools>true</openTools><openUnmatchedBets>true</openUnmatchedBets>"
    "<openMatchedBets>true</openMatchedBets><openPL>true</openPL><openSP>true</openSP>"
    "<openRunnerGraph>true</openRunnerGraph><openMarketInfo>true</openMarketInfo>"
    "<openRules>true</openRules><showTools>true</showTools>"
    "<showUnmatchedBets>true</showUnmatchedBets><showMatchedBets>true</showMatchedBets>"
    "<showPL>true</showPL><showSP>false</showSP><showRunnerGraph>true</showRunnerGraph>"
    "<showMarketInfo>true</showMarketInfo><showRules>true</showRules>"
    "<netRight>false</netRight><keepInPlay>false</keepInPlay>"
    "<ladderAutoCentre>true</ladderAutoCentre>"
    "<ladderUnmatchedColumn>H</ladderUnmatchedColumn><rightTicks>1</rightTicks>"
    "<soundStatus>true</soundStatus><colourStatus>false</colourStatus>"
    "<ladderReversed>false</ladderReversed><stakeLiability>S</stakeLiability>"
    "<betfairAPIDefault>true</betfairAPIDefault>";

// Fills buttons from index 0 and leaves the rest untouched: two values set buttons 0 and 1, and
// the other six are later written as empty elements. An empty list gives a set with a name only.
OVStakes stakeSet(const std::string& name, const std::vector<std::string>& buttons)
{
    OVStakes set;
    set.setName(name);
    for (std::size_t i = 0; i < buttons.size(); ++i)
        set.setValue(static_cast<int>(i), buttons[i]);
    return set;
}

class GlobalStakes : public ::testing::Test {
protected:
    // Goes to the settings store and not through the app, because the app's own read writes the
    // default into an empty store and would disturb what is being checked.
    std::string stored() { return KSDB().getSetting("stakes"); }
    // Takes its arguments by value so that tests can pass braced lists and literals, while the
    // app's call still gets named variables.
    void set(std::vector<OVStakes> sets, std::string panel)
    {
        app->setGlobalStakes(user, sets, panel);
    }

    TempHome home;
    std::unique_ptr<OVApp> app = std::make_unique<OVApp>();
    std::string user = "u";
};

}  // namespace

TEST_F(GlobalStakes, FirstReadStoresTheDefaultAndTurnsSoundsOn)
{
    EXPECT_EQ(app->getDefaultStakes(), kDefaultStakes);
    // Switched off first, so that the true expected below can only come from the read and not from
    // the app's starting state.
    app->mSoundOn.store(false);
    std::string none;  // the stake operations do not need a user name
    EXPECT_EQ(app->getGlobalStakes(none), kHead + kDefaultStakes + "</OVR>");
    EXPECT_EQ(stored(), kDefaultStakes);
    EXPECT_TRUE(app->mSoundOn.load());
    EXPECT_EQ(app->getGlobalStakes(user), kHead + kDefaultStakes + "</OVR>");
}

TEST_F(GlobalStakes, SetsAreWrittenWithEightButtonsThenThePanel)
{
    set({stakeSet("A", {"1", "2"})}, "<soundStatus>false</soundStatus>");
    // The set has two values, so two filled buttons are followed by six empty ones, eight in all.
    // The panel text comes after the closing of the stake sets, unchanged.
    const std::string expected =
        "<globalStakes><stakeSet><name>A</name><button>1</button><button>2</button>"
        "<button></button><button></button><button></button><button></button>"
        "<button></button><button></button></stakeSet></globalStakes>"
        "<soundStatus>false</soundStatus>";
    EXPECT_EQ(stored(), expected);
    EXPECT_FALSE(app->mSoundOn.load());
    EXPECT_EQ(app->getGlobalStakes(user), kHead + expected + "</OVR>");
    // A read applies the stored text's sound setting too, so it must leave the switch off here.
    EXPECT_FALSE(app->mSoundOn.load());

    // Several sets keep their order; a new write replaces the whole text.
    set({stakeSet("B", {"1", "2", "3", "4", "5", "6", "7", "8"}), stakeSet("C", {})}, "<x>1</x>");
    // B uses all eight buttons and C none, which covers both ends of the range. Nothing of set A
    // or its panel may remain.
    EXPECT_EQ(stored(),
              "<globalStakes><stakeSet><name>B</name><button>1</button><button>2</button>"
              "<button>3</button><button>4</button><button>5</button><button>6</button>"
              "<button>7</button><button>8</button></stakeSet><stakeSet><name>C</name>"
              "<button></button><button></button><button></button><button></button>"
              "<button></button><button></button><button></button><button></button></stakeSet>"
              "</globalStakes><x>1</x>");
}

TEST_F(GlobalStakes, AnEmptyListStoresTheDefaultWhateverThePanel)
{
    set({stakeSet("A", {"1"})}, "<soundStatus>false</soundStatus>");
    // Makes sure the starting point differs from the default in both text and switch; otherwise
    // the next call could do nothing and still pass.
    ASSERT_FALSE(app->mSoundOn.load());
    set({}, "<soundStatus>false</soundStatus><netRight>true</netRight>");
    // The panel is dropped along with the empty list: neither its netRight of true nor its
    // soundStatus of false reaches the store, and the default's own soundStatus turns sounds on.
    EXPECT_EQ(stored(), kDefaultStakes);
    EXPECT_TRUE(app->mSoundOn.load());
}

TEST_F(GlobalStakes, OnlyTheExactSoundMarkTurnsSoundsOn)
{
    // The switch goes on when the value directly after the opening soundStatus tag begins with
    // lower-case true. So trueish counts as on, while TRUE, an empty value, a leading space or no
    // mark at all count as off.
    struct Case {
        std::string panel;
        bool on;
    } cases[] = {
        {"<soundStatus>true</soundStatus>", true},
        {"<a>1</a><soundStatus>trueish</soundStatus>", true},  // a value that begins with "true"
        {"<soundStatus>false</soundStatus>", false},
        {"<soundStatus>TRUE</soundStatus>", false},
        {"<soundStatus></soundStatus>", false},
        {"<soundStatus> true</soundStatus>", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        // Set to the opposite of the expected state, so a call that leaves the switch alone fails.
        // For the empty panel it starts on and must end off: a missing mark switches sounds off
        // rather than keeping the old state.
        app->mSoundOn.store(!c.on);
        set({stakeSet("A", {"1"})}, c.panel);
        EXPECT_EQ(app->mSoundOn.load(), c.on);
        // The same check for reading: the write's effect is undone by hand, and the read must
        // restore it from the stored text.
        app->mSoundOn.store(!c.on);
        app->getGlobalStakes(user);
        EXPECT_EQ(app->mSoundOn.load(), c.on);
    }
}

TEST_F(GlobalStakes, NamesAndButtonsAreEscapedSoTheTextStillParses)
{
    set({stakeSet("A<B&C", {"1&2", "<soundStatus>true"})}, "<soundStatus>false</soundStatus>");
    const std::string text = stored();
    // The second button holds the very mark that turns sounds on. Escaped, its angle brackets
    // become entities, so a plain text search for the mark no longer matches there.
    EXPECT_EQ(text,
              "<globalStakes><stakeSet><name>A&lt;B&amp;C</name><button>1&amp;2</button>"
              "<button>&lt;soundStatus&gt;true</button><button></button><button></button>"
              "<button></button><button></button><button></button><button></button></stakeSet>"
              "</globalStakes><soundStatus>false</soundStatus>");
    // A button cannot pass for the panel's sound switch.
    EXPECT_FALSE(app->mSoundOn.load());

    // A fragment of several elements: one root around it makes a document.
    pelkXMLDoc document;
    const std::string wrapped = "<r>" + text + "</r>";
    // An assertion and not an expectation, because the lookups below dereference what they find
    // and need a parsed document.
    ASSERT_TRUE(document.parseXMLFromCString(wrapped.data(), static_cast<long>(wrapped.size())))
        << document.getErrorDescVerbose();
    // The lookups return the first match in the document, so these are the set's name and its
    // button 0, with the entities turned back into the characters originally given.
    EXPECT_EQ(document.find("//name")->getValue(), "A<B&C");
    EXPECT_EQ(document.find("//button")->getValue(), "1&2");
    // The button's soundStatus is character data now and not an element, so the search passes over
    // it and finds the panel's.
    EXPECT_EQ(document.find("//soundStatus")->getValue(), "false");
}
