// Mash-up documents built from sources fetched over plain HTTP from the
// local test exchange.
#include <gtest/gtest.h>

#include <memory>

#include "net/xml_mashup.h"
#include "tests/net/test_exchange.h"

namespace {

// The doubled escapes leave a backslash before each quote at run time, because this text is pasted
// into a quoted body string in the exchange's script.
const char* const kSource = "<data><price currency=\\\"GBP\\\">1.5</price><item "
                            "id=\\\"a\\\">x</item><item id=\\\"b\\\">y</item></data>";

}  // namespace

class XmlMashup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test fetches from an
        // exchange that is not there.
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        gTimeout = 15;  // the fetches wait generously on a loaded machine
        exchange.script("/src",
                        std::string("\"content_type\":\"text/xml\",\"body\":\"") + kSource + "\"");
        // Must be set before the map below, which embeds this address as the value of alias s1.
        source = exchange.http() + "/src";
        // A reference is written as alias, hash, path, with an optional @name at the end for an
        // attribute: s1#//price@currency gives GBP.
        map =
            "<map><aliases><s1>" + source
            + "</s1><empty></empty></aliases>"
              "<p>s1#//price</p><c>s1#//price@currency</c><b>s1#//item[@id='b']</b>"
              "<bid>s1#//item[@id='b']@id</bid><plain>text</plain><none>s1#//missing</none></map>";
    }

    TestExchange exchange;
    std::string source;
    std::string map;
};

TEST_F(XmlMashup, FillsTheMapFromAliasedSources)
{
    pelkXMLMashup mashup;
    // The single equals sign is meant: assigning a pointer to the map text loads it, and the
    // result tells whether that worked.
    ASSERT_TRUE(mashup = &map);
    std::unique_ptr<pelkXMLDoc> result(mashup.AsXMLDoc());
    ASSERT_NE(result, nullptr);
    pelkXMLNode* root = result->getRootNode();
    ASSERT_NE(root, nullptr);
    // The alias table steers the lookup and is left out of the filled document.
    EXPECT_TRUE(root->find("aliases", false)->notFound());
    EXPECT_EQ(root->find("p", false)->getValue(), "1.5");
    EXPECT_EQ(root->find("c", false)->getValue(), "GBP");
    EXPECT_EQ(root->find("b", false)->getValue(), "y");
    EXPECT_EQ(root->find("bid", false)->getValue(), "b");
    EXPECT_EQ(root->find("plain", false)->getValue(), "text");
    // A path that matches nothing in its source leaves the element in place with no text.
    EXPECT_EQ(root->find("none", false)->getValue(), "");
    EXPECT_EQ(exchange.stat("requests"), 1);  // one fetch for every reference
}

TEST_F(XmlMashup, KeysAsMapPathsAliasesAndWholeSources)
{
    pelkXMLMashup mashup;
    ASSERT_TRUE(mashup = &map);
    EXPECT_EQ(mashup.getValue("p"), "1.5");                            // a path into the map
    // Positions count from one, so item[2] is the second item, y.
    EXPECT_EQ(mashup.getValue(source + "#//item[2]"), "y");            // a full address
    EXPECT_EQ(mashup.find("s1#")->getNodeName()->AsString(), "data");  // no path: the root
    EXPECT_TRUE(mashup.find("s1")->notFound());  // a map path that names nothing
    EXPECT_TRUE(mashup.find("")->notFound());
    EXPECT_EQ(mashup.getValue("empty#//price"), "");  // an alias without value stays as written
    // Still one request: the full address shares the copy fetched through the alias, and the
    // valueless alias caused no fetch.
    EXPECT_EQ(exchange.stat("requests"), 1);
}

TEST_F(XmlMashup, CachedSourcesAreFetchedOnceUntilCleared)
{
    pelkXMLMashup mashup;
    ASSERT_TRUE(mashup = &map);
    EXPECT_EQ(mashup.getValue("s1#//price"), "1.5");
    EXPECT_EQ(mashup.getValue("s1#//price@currency"), "GBP");
    EXPECT_EQ(exchange.stat("requests"), 1);
    // The cache is cleared by the source's address, not by its alias; the next read fetches again
    // and takes the count from 1 to 2.
    mashup.clearCache(source);
    // Two items match this path, and the value comes from the first, x.
    EXPECT_EQ(mashup.getValue("s1#//item"), "x");
    EXPECT_EQ(exchange.stat("requests"), 2);
    mashup.clearCache("");
    EXPECT_EQ(mashup.getValue("s1#//item"), "x");
    EXPECT_EQ(exchange.stat("requests"), 3);
}

// Uses no fixture, since nothing here is fetched and the exchange need not be running.
TEST(XmlMashupMap, UnparsableMapsGiveNoResult)
{
    pelkXMLMashup mashup;
    std::string broken = "<map><a></map>";
    EXPECT_FALSE(mashup = &broken);
    EXPECT_EQ(mashup.AsXMLDoc(), nullptr);
    EXPECT_EQ(mashup.AsXML(), "");
    // A mash-up that was never given a map answers like one whose map failed to parse.
    pelkXMLMashup empty;
    EXPECT_EQ(empty.AsXMLDoc(), nullptr);
}
