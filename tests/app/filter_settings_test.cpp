// The filter settings the front end keeps on the server, in a temporary
// HOME; each test is its own process, so the settings cache starts empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "app/ksdb.h"
#include "exchange/betfair_filter.h"
#include "exchange/betfair_ng.h"
#include "tests/exchange/filter_default_document.h"
#include "tests/support/temp_home.h"

namespace {

// Takes the filter settings calls through their cases on one thread: refusal without a user name,
// the default written by the first read, storage of arbitrary text, and the moment the client's
// flags change. Where storage matters, the tests look at the setting directly as well as at the
// reply, so a right answer cannot hide a wrong stored text.
const std::string kNoUser =
    "<OVR><ErrorCode>100</ErrorCode><ErrorText>Username not specified</ErrorText></OVR>";
const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";
const std::string kSuccess = kHead + "</OVR>";

class FilterSettings : public ::testing::Test {
protected:
    std::string stored() { return KSDB().getSetting("filters"); }

    TempHome home;
    std::unique_ptr<OVApp> app = std::make_unique<OVApp>();
    std::string user = "u";
};

}  // namespace

TEST_F(FilterSettings, AnEmptyUserNameIsRefused)
{
    std::string none;
    EXPECT_EQ(app->getFilterSettings(none), kNoUser);
    EXPECT_EQ(app->setFilterSettings(none, kDefaultFilterDocument), kNoUser);
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(pelkBetfairNg::clientsBuilt(), 0);  // refused before the client is needed
}

TEST_F(FilterSettings, FirstReadStoresTheDefaultDocument)
{
    const std::string reply = kHead + kDefaultFilterDocument + "</OVR>";
    EXPECT_EQ(app->getFilterSettings(user), reply);
    EXPECT_EQ(stored(), kDefaultFilterDocument);
    EXPECT_EQ(pelkBetfairNg::clientsBuilt(), 1);  // built to answer the default

    // The setting exists now, so this read takes the other path; it must give the same bytes,
    // leave the store alone and build no second client.
    EXPECT_EQ(app->getFilterSettings(user), reply);
    EXPECT_EQ(stored(), kDefaultFilterDocument);
    EXPECT_EQ(pelkBetfairNg::clientsBuilt(), 1);
}

TEST_F(FilterSettings, AnyTextIsStoredUnchangedAndReturned)
{
    // A partial document, broken markup, surrounding white space and 3000 characters: parsing,
    // trimming or cutting the text on its way in or out would change at least one of them.
    for (const std::string& text :
         {std::string("<filters><includeAusExchange>false</includeAusExchange></filters>"),
          std::string("not a document <&> at all"), std::string(" \n<filters/>\t"),
          std::string(3000, 'x')}) {
        // Only the first 40 characters label a failure, which keeps the long text out of the
        // trace.
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(app->setFilterSettings(user, text), kSuccess);
        EXPECT_EQ(stored(), text);
        EXPECT_EQ(app->getFilterSettings(user), kHead + text + "</OVR>");
    }
}

TEST_F(FilterSettings, TheClientsFilterFollowsAtItsNextReload)
{
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    ASSERT_EQ(app->getFilterSettings(user), kHead + kDefaultFilterDocument + "</OVR>");
    EXPECT_TRUE(client->filters()->includeAusExchange.load());

    app->setFilterSettings(user, "<filters><includeAusExchange>false</includeAusExchange>"
                                 "<includeUKExchange>true</includeUKExchange></filters>");
    EXPECT_TRUE(client->filters()->includeAusExchange.load());  // not before its reload
    client->filters()->load();
    EXPECT_FALSE(client->filters()->includeAusExchange.load());
    EXPECT_TRUE(client->filters()->includeUKExchange.load());
    // The stored document does not mention this flag, and it is expected to read false after the
    // reload: a partial document is no way to leave other flags on.
    EXPECT_FALSE(client->filters()->includeRSAHorseRacing.load());
}
