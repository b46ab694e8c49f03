// The market filter: its reload from the settings store (the map double of
// exchange_services.h) and its file save, in a temporary HOME. Each test is
// its own process, so the settings start empty.
#include "exchange/betfair_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/betfair_ng.h"
#include "tests/exchange/exchange_services.h"
#include "tests/exchange/filter_default_document.h"
#include "tests/support/temp_home.h"

namespace {

// load() answers this head, the document and kTail. The code is 0 even when the stored text does
// not parse, so the reply alone does not tell that the defaults were taken.
const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";
const std::string kTail = "</OVR>";

// The flags as one text of 18 letters, "t" or "f", in table order.
std::string flags(const pelkBetfairFilter& filter)
{
    std::string out;
    // The table holds pointers to members, so letter i belongs to kFlags[i]: a text starting "ft"
    // means includeAusExchange off and includeUKExchange on. A new or moved row changes the
    // expected texts in this file.
    for (const auto& flag : pelkBetfairFilter::kFlags)
        out += (filter.*flag.member).load() ? 't' : 'f';
    return out;
}
// Only the last flag, includeAllHorseRacing, is off by default.
const std::string kDefaults = "tttttttttttttttttf";

// A document of the given flags ("t", "f") in table order, wrapped as asked.
std::string document(const std::string& letters, const std::string& before = "<filters>",
                     const std::string& after = "</filters>")
{
    // There may be at most as many letters as the table has rows. Fewer give a document that lacks
    // the remaining elements, and a letter other than 't' writes false.
    std::string out = before;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const std::string name(pelkBetfairFilter::kFlags[i].name);
        out += "<" + name + ">" + (letters[i] == 't' ? "true" : "false") + "</" + name + ">";
    }
    return out + after;
}

std::string fileText(const std::string& path)
{
    // A file that cannot be opened reads as "", the same as an empty one, so compare the result
    // with a text that is not empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The filter is built with the fixture, before SetUp() installs the settings store, so its first
// flags come from its own defaults and not from a stored document.
class MarketFilter : public ::testing::Test {
protected:
    void SetUp() override { exchangeTestSettings::install(); }

    TempHome home;
    pelkBetfairFilter filter;
};

}  // namespace

TEST_F(MarketFilter, EmptyStoreAnswersTheDefaultDocumentAndStoresNothing)
{
    EXPECT_EQ(flags(filter), kDefaults);
    // Compares the document the filter builds with the written-out one, so that a wrong table row
    // is not checked against itself.
    EXPECT_EQ(pelkBetfairFilter::defaultDocument(), kDefaultFilterDocument);

    EXPECT_EQ(filter.load(), kHead + kDefaultFilterDocument + kTail);
    EXPECT_EQ(flags(filter), kDefaults);
    // has() tells an absent entry from one stored as "", which get() alone cannot. Answering the
    // defaults must not save them.
    EXPECT_FALSE(exchangeTestSettings::has("filters"));
}

TEST_F(MarketFilter, StoredDocumentsSetTheFlags)
{
    const std::string allTrue(18, 't');
    // A document that parses sets every flag, and a missing element means false, not the default.
    // One that does not parse changes none of the defaults: in the case with the mismatched end
    // tag, includeAusExchange is given as false before the error, yet it ends up true.
    struct Case {
        const char* what;
        std::string stored;
        // Letters in table order. In the attribute case includeAusExchange is letter 1 and
        // includeSGHorseRacing letter 12, so those two are 't', while includeUKExchange with the
        // value "TRUE" stays 'f', because the comparison is by exact case.
        std::string expected;
    } cases[] = {
        {"every flag true, includeAllHorseRacing read back", document(allTrue), allTrue},
        {"every flag false", document(std::string(18, 'f')), std::string(18, 'f')},
        {"missing elements are false",
         "<filters><includeUKExchange>true</includeUKExchange></filters>", "ftffffffffffffffff"},
        {"only exactly \"true\" is true",
         "<filters><includeAusExchange>TRUE</includeAusExchange>"
         "<includeUKExchange>1</includeUKExchange>"
         "<nextHorseRaceIncludeAus>yes</nextHorseRaceIncludeAus><nextHorseRaceIncludeUK>true"
         "</nextHorseRaceIncludeUK></filters>",
         "ffftffffffffffffff"},
        {"wrapped in other elements",
         document("tftttttttttttttftt", "<settings><user id=\"1\"><filters>",
                  "</filters></user></settings>"),
         "tftttttttttttttftt"},
        {"order does not matter",
         "<filters><includeRSAHorseRacing>true</includeRSAHorseRacing>"
         "<includeAusExchange>true</includeAusExchange></filters>",
         "tffffffffffffffftf"},
        {"attribute value",
         "<filters><includeAusExchange value=\"true\"/><includeUKExchange value=\"TRUE\"/>"
         "<includeSGHorseRacing value=\"true\"></includeSGHorseRacing></filters>",
         "tfffffffffftffffff"},
        {"unparsable: the defaults", "<filters><includeAusExchange>false</b>", kDefaults},
        {"not XML at all: the defaults", "includeAusExchange=false", kDefaults},
        {"JSON is not a filter document",
         "{\"filters\":{\"includeAusExchange\":\"false\",\"includeUKExchange\":\"true\"}}",
         kDefaults},
        {"no root: the defaults", "<?xml version=\"1.0\"?>", kDefaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From non-default flags: each reload starts again from the defaults.
        filter.includeAusExchange.store(false);
        // Both flags are now the opposite of their defaults, so a failed parse that left the flags
        // alone would not give kDefaults.
        filter.includeAllHorseRacing.store(true);
        exchangeTestSettings::save("filters", c.stored);
        // The stored text comes back unchanged, even when it is JSON or broken; only the flags
        // fall back to the defaults.
        EXPECT_EQ(filter.load(), kHead + c.stored + kTail);  // returned as stored
        EXPECT_EQ(flags(filter), c.expected);
        // A reload does not write back to the store, not even to replace text it could not parse.
        EXPECT_EQ(exchangeTestSettings::get("filters"), c.stored);
    }
}

// The menu builder and the next-race search read the members by name: each
// element sets its own member, written out here rather than taken from the
// table that the reload itself walks.
TEST_F(MarketFilter, EachElementSetsTheMemberOfItsName)
{
    // document() and flags() both walk the table, so a row paired with the wrong member could
    // cancel out between them. This list does not depend on the table, and a new flag has to be
    // added here by hand.
    const std::pair<const char*, std::atomic<bool> pelkBetfairFilter::*> members[] = {
        {"includeAusExchange", &pelkBetfairFilter::includeAusExchange},
        {"includeUKExchange", &pelkBetfairFilter::includeUKExchange},
        {"nextHorseRaceIncludeAus", &pelkBetfairFilter::nextHorseRaceIncludeAus},
        {"nextHorseRaceIncludeUK", &pelkBetfairFilter::nextHorseRaceIncludeUK},
        {"includeUKHorseRacing", &pelkBetfairFilter::includeUKHorseRacing},
        {"includeIREHorseRacing", &pelkBetfairFilter::includeIREHorseRacing},
        {"includeFRAHorseRacing", &pelkBetfairFilter::includeFRAHorseRacing},
        {"includeGERHorseRacing", &pelkBetfairFilter::includeGERHorseRacing},
        {"includeITAHorseRacing", &pelkBetfairFilter::includeITAHorseRacing},
        {"includeUAEHorseRacing", &pelkBetfairFilter::includeUAEHorseRacing},
        {"includeTURHorseRacing", &pelkBetfairFilter::includeTURHorseRacing},
        {"includeSGHorseRacing", &pelkBetfairFilter::includeSGHorseRacing},
        {"includeSWEHorseRacing", &pelkBetfairFilter::includeSWEHorseRacing},
        {"includeUSHorseRacing", &pelkBetfairFilter::includeUSHorseRacing},
        {"includeAUSHorseRacing", &pelkBetfairFilter::includeAUSHorseRacing},
        {"includeNZLHorseRacing", &pelkBetfairFilter::includeNZLHorseRacing},
        {"includeRSAHorseRacing", &pelkBetfairFilter::includeRSAHorseRacing},
        {"includeAllHorseRacing", &pelkBetfairFilter::includeAllHorseRacing},
    };
    for (const auto& [name, member] : members) {
        SCOPED_TRACE(name);
        const std::string element(name);
        // Just one element, set to true. Missing elements read as false, so exactly one member may
        // be true after the reload.
        exchangeTestSettings::save("filters",
                                   "<filters><" + element + ">true</" + element + "></filters>");
        filter.load();
        // Checks all members after each reload, so an element that also set a second member would
        // be caught, with that member's name in the message.
        for (const auto& [other, otherMember] : members)
            EXPECT_EQ((filter.*otherMember).load(), otherMember == member) << other;
    }
    filter.clear();
    // The name is a plain char pointer; string_view makes the comparison one of text and not of
    // addresses.
    for (const auto& [name, member] : members)
        EXPECT_EQ((filter.*member).load(), std::string_view(name) != "includeAllHorseRacing")
            << name;
}

TEST_F(MarketFilter, ClearRestoresTheDefaults)
{
    // Every flag is turned to the opposite of its default first, so one that clear() missed would
    // show.
    for (const auto& flag : pelkBetfairFilter::kFlags)
        (filter.*flag.member).store(!flag.defaultValue);
    filter.clear();
    EXPECT_EQ(flags(filter), kDefaults);
}

TEST_F(MarketFilter, SaveWritesTheDocumentAndReadsItsFlags)
{
    const std::string path = home.file("filters.xml");
    {
        std::ofstream old(path);
        // Longer than the new text: replaced, not overwritten in part.
        old << std::string(4000, 'x');
    }
    // Flags 1 and 3 are off and the last is on, unlike the defaults, so the check below shows that
    // save() took the flags from the text it wrote.
    const std::string text = document("ftfttttttttttttttt");
    // Unlike load(), save() answers the envelope without the document in it.
    EXPECT_EQ(filter.save(path, text),
              "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>");
    EXPECT_EQ(fileText(path), text);
    EXPECT_EQ(flags(filter), "ftfttttttttttttttt");
}

// The codes tell the causes apart: 100 when the file cannot be written, 101 when the text has no
// root element, 102 when it does not parse. Empty text counts as 102, not 101.
TEST_F(MarketFilter, SaveFailuresAnswerTheirCodes)
{
    const std::string folder = home.file("folder");
    std::filesystem::create_directory(folder);
    const std::string path = home.file("kept.xml");
    // The first three cases give a good document and a path that cannot be written; the others
    // give a usable path and a bad document. On Linux /dev/full opens normally and then fails
    // writes as if the disk were full, so a check of the open alone would miss it.
    struct Case {
        const char* what;
        std::string path;
        std::string filters;
        std::string reply;
    } cases[] = {
        {"a folder as path", folder, kDefaultFilterDocument,
         "<OVR><ErrorCode>100</ErrorCode><ErrorText>Failed to save filters.</ErrorText></OVR>"},
        {"a path in a missing folder", home.file("missing/filters.xml"), kDefaultFilterDocument,
         "<OVR><ErrorCode>100</ErrorCode><ErrorText>Failed to save filters.</ErrorText></OVR>"},
        {"a write that fails after the open", "/dev/full", kDefaultFilterDocument,
         "<OVR><ErrorCode>100</ErrorCode><ErrorText>Failed to save filters.</ErrorText></OVR>"},
        {"JSON", path, "{\"filters\":{}}",
         "<OVR><ErrorCode>102</ErrorCode>"
         "<ErrorText>Filters corrupt. Failed to save filters.</ErrorText></OVR>"},
        {"no root", path, "<?xml version=\"1.0\"?>",
         "<OVR><ErrorCode>101</ErrorCode>"
         "<ErrorText>Filters empty. Failed to save filters.</ErrorText></OVR>"},
        {"does not parse", path, "<filters></b>",
         "<OVR><ErrorCode>102</ErrorCode>"
         "<ErrorText>Filters corrupt. Failed to save filters.</ErrorText></OVR>"},
        {"empty text", path, "",
         "<OVR><ErrorCode>102</ErrorCode>"
         "<ErrorText>Filters corrupt. Failed to save filters.</ErrorText></OVR>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Skips that case on systems without the device, where the path would be an ordinary file
        // name.
        if (c.path == "/dev/full" && !std::filesystem::exists(c.path))
            continue;
        EXPECT_EQ(filter.save(c.path, c.filters), c.reply);
        // Opening the file for writing would already create it, so the document has to be checked
        // before the file is opened.
        EXPECT_FALSE(std::filesystem::exists(path));  // a refused document writes nothing
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(MarketFilter, EachClientHasItsOwnFilterFromTheDefaults)
{
    // Stored before the client exists, with every flag off, so a client that read the store when
    // it was made would differ from kDefaults.
    exchangeTestSettings::save("filters", document(std::string(18, 'f')));
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    pelkBetfairFilter* first = client->filters();
    // filters() hands out the same object at each call, so flags loaded through one pointer are
    // seen through another.
    EXPECT_EQ(first, client->filters());
    EXPECT_EQ(flags(*first), kDefaults);  // until its first reload
    first->load();
    EXPECT_EQ(flags(*first), std::string(18, 'f'));

    // Ends the shared instance, but `client` still holds a reference. `first` is a raw pointer
    // into that client and is valid only while it lives.
    pelkBetfairNg::terminate();
    std::shared_ptr<pelkBetfairNg> next = pelkBetfairNg::instance();
    // The store still has every flag off, yet the new client starts from the defaults: nothing
    // passes over from the old client's filter.
    EXPECT_EQ(flags(*next->filters()), kDefaults);
    EXPECT_EQ(flags(*first), std::string(18, 'f'));  // the ended client stays valid for its holder
}
