// Favourites and translations: the file's bytes after each call, the menu
// entries, the navigation state, and the refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <string>

#include "app/app.h"
#include "tests/web/web_root_fixture.h"

namespace {

using webtest::readFile;
using webtest::Reply;
using webtest::writeFile;

// Sends the favourites and translation requests to a handler over a temporary web root and
// compares replies and stored files byte for byte. A list line holds exchange, event, market and
// menu text with "|" between them; entry() and menu() build the XML expected for such lines, and
// the fixture's add() and bin() send the two changes. While no file exists the four default lines
// stand in for it, and the first real change writes them out with it. Tests that need another
// starting point write the file before their first request.
const std::string kDefaults = "0|13|0|Horse Racing - Todays Card\n0|14|0|Soccer - Fixtures\n"
                              "0|4|0|Cricket\n0|15|0|Greyhound - Todays Card\n";

// The text goes in as given, so a caller passes it already escaped: "a&lt;b&amp;c" for a stored
// "a<b&c".
std::string entry(const std::string& exchange, const std::string& event, const std::string& market,
                  const std::string& text)
{
    return "<sport><exchange>" + exchange + "</exchange><event>" + event + "</event><market>"
           + market + "</market><menuText>" + text
           + "</menuText><parentEvent>0</parentEvent></sport>";
}

std::string menu(const std::string& entries)
{
    return "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>" + entries + "</OVR>";
}

// The same four favourites in the same order as kDefaults, so the two have to be changed together.
const std::string kDefaultMenu =
    entry("0", "13", "0", "Horse Racing - Todays Card") + entry("0", "14", "0", "Soccer - Fixtures")
    + entry("0", "4", "0", "Cricket") + entry("0", "15", "0", "Greyhound - Todays Card");

// The helpers take a query string that is already percent-encoded, and name the list's file in the
// fixture's data folder.
class Favourites : public webtest::WebRootTest {
protected:
    std::string file() const { return data + "myfavourites.txt"; }
    bool exists() const { return std::filesystem::exists(file()); }
    Reply add(const std::string& query) { return get("/addFavourite?" + query); }
    Reply bin(const std::string& query) { return get("/binFavourite?" + query); }
};

TEST_F(Favourites, DefaultListWithoutAFile)
{
    const Reply reply = get("/getFavourites");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.hasHeader("Content-Type: text/xml"));
    EXPECT_EQ(reply.body, menu(kDefaultMenu));
    // Reading the list must not store it: a file made here would end the use of the built-in
    // defaults.
    EXPECT_FALSE(exists());
    EXPECT_FALSE(lastClosed);
    EXPECT_EQ(gApp.getActiveMenu(), "mymarkets");
    EXPECT_EQ(gApp.getMenuParentEvent(), "0");
    EXPECT_EQ(gApp.getSubMenus(), "");
    // The menu kept by the application is the entries alone, without the OVR envelope and the
    // error fields of the reply.
    EXPECT_EQ(gApp.getLastMenu(), kDefaultMenu);
}

TEST_F(Favourites, AddAndBinWriteTheFile)
{
    const std::string success = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>";
    // %20 is decoded before the line is stored, so the file holds "My race" with a blank.
    Reply reply = add("Exchange=1&Event=2&Market=3&MarketName=My%20race");
    EXPECT_EQ(reply.body, success);
    EXPECT_FALSE(lastClosed);
    // The new line goes on top. The defaults are written out below it, because from now on the
    // file is the list and they would otherwise vanish from the menu.
    EXPECT_EQ(readFile(file()), "1|2|3|My race\n" + kDefaults);

    add("Exchange=1&Event=2&Market=3&MarketName=My%20race");  // already there
    EXPECT_EQ(readFile(file()), "1|2|3|My race\n" + kDefaults);

    bin("Exchange=0&Event=4&Market=0&MarketName=Cricket");
    const std::string three = "1|2|3|My race\n0|13|0|Horse Racing - Todays Card\n"
                              "0|14|0|Soccer - Fixtures\n0|15|0|Greyhound - Todays Card\n";
    // A removal writes the remaining lines and leaves one more empty line at the end than it
    // found.
    EXPECT_EQ(readFile(file()), three + "\n");

    bin("Exchange=9&Event=9&Market=9&MarketName=none");  // not listed: one more empty line
    EXPECT_EQ(readFile(file()), three + "\n\n");
    // The empty lines that the two removals left give no menu entries.
    EXPECT_EQ(get("/getFavourites").body, menu(entry("1", "2", "3", "My race")
                                               + entry("0", "13", "0", "Horse Racing - Todays Card")
                                               + entry("0", "14", "0", "Soccer - Fixtures")
                                               + entry("0", "15", "0", "Greyhound - Todays Card")));
}

TEST_F(Favourites, AChangeThatCannotBeStoredSaysWhyAndKeepsTheList)
{
    // The list's own name taken by a folder: no new list can be renamed there.
    std::filesystem::create_directories(file());
    // "Is a directory" is the system's own text for reading a folder as a file, so the reply
    // carries the cause. The failure is told by ErrorCode -1 in the body, while the HTTP status
    // stays 200.
    const std::string failed = "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Favourites not saved: the "
                               "list cannot be read: Is a directory</ErrorText></OVR>";
    for (const char* path : {"/addFavourite?", "/binFavourite?"}) {
        SCOPED_TRACE(path);
        const Reply reply = get(std::string(path) + "Exchange=1&Event=2&Market=3&MarketName=x");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, failed);
        EXPECT_TRUE(std::filesystem::is_directory(file()));
    }
    // No temporary file is left behind.
    for (const auto& item : std::filesystem::directory_iterator(data))
        EXPECT_EQ(item.path().filename().string().find("myfavourites.txt."), std::string::npos)
            << item.path();
}

// A list that is there but cannot be read (here a FIFO in its place) is
// never taken as empty: no change writes it over, the menu says why.
TEST_F(Favourites, AListThatCannotBeReadIsNeverWrittenOver)
{
    // Opening a FIFO for reading normally waits until a writer comes, and none does here. The test
    // therefore also needs the server to answer without waiting on the open.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    for (const char* path : {"/addFavourite?", "/binFavourite?"}) {
        SCOPED_TRACE(path);
        const Reply reply = get(std::string(path) + "Exchange=1&Event=2&Market=3&MarketName=x");
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find("<ErrorCode>-1</ErrorCode><ErrorText>Favourites not saved: the "
                                  "list cannot be read"),
                  std::string::npos)
            << reply.body;
        EXPECT_EQ(std::filesystem::status(file()).type(), std::filesystem::file_type::fifo);
    }
    const Reply shown = get("/getFavourites");
    EXPECT_NE(shown.body.find("<ErrorCode>-1</ErrorCode><ErrorText>Favourites could not be read"),
              std::string::npos)
        << shown.body;
    // The error comes without entries: showing the defaults here would look like a list that has
    // lost its lines.
    EXPECT_EQ(shown.body.find("<sport>"), std::string::npos);
}

// Temporary copies a save killed mid-way left go before the list is first
// used; other names, and links, stay.
TEST_F(Favourites, CopiesLeftByAKilledSaveAreRemoved)
{
    // The suffix decides what goes: a dot and six letters or digits, on a regular file. ".keep"
    // and ".Ab3x9" have the wrong length, ".linked" and ".LnK123" have six characters but are
    // links, and "other.txt.Ab3x9Z" belongs to another name.
    writeFile(file(), "1|2|3|kept\n");
    for (const char* left : {".Ab3x9Z", ".000000", ".zzzzzz"})
        writeFile(file() + left, "1|2|3|half");
    writeFile(file() + ".keep", "other");
    writeFile(file() + ".Ab3x9", "five letters");
    writeFile(data + "other.txt.Ab3x9Z", "another file's name");
    std::filesystem::create_symlink(data + "other.txt.Ab3x9Z", file() + ".linked");
    std::filesystem::create_symlink(data + "other.txt.Ab3x9Z", file() + ".LnK123");
    // This first request sets off the removal, so the folder is listed after it. The reply also
    // shows that the real list was kept and no half-written copy was taken for it.
    EXPECT_EQ(get("/getFavourites").body, menu(entry("1", "2", "3", "kept")));
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(data))
        if (!item.is_directory())
            names.push_back(item.path().filename().string());
    // A directory is listed in no fixed order. Sorted by bytes, capitals come before small
    // letters, so ".LnK123" stands before ".keep".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"myfavourites.txt", "myfavourites.txt.Ab3x9",
                                               "myfavourites.txt.LnK123", "myfavourites.txt.keep",
                                               "myfavourites.txt.linked", "other.txt.Ab3x9Z"}));
}

// A link waits under the list's name with ".new" added. Writing through it would change
// victim.txt, and renaming it onto the list would make the list itself a link; the checks below
// cover both.
TEST_F(Favourites, ATakenTemporaryNameIsNeitherAFailureNorWrittenThrough)
{
    const std::string victim = data + "victim.txt";
    writeFile(victim, "keep me");
    std::filesystem::create_symlink(victim, file() + ".new");
    const Reply reply = add("Exchange=1&Event=2&Market=3&MarketName=My%20race");
    EXPECT_EQ(reply.body, "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>");
    EXPECT_FALSE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(readFile(file()), "1|2|3|My race\n" + kDefaults);
    EXPECT_EQ(readFile(victim), "keep me");
}

TEST_F(Favourites, DefaultListCases)
{
    add("Exchange=0&Event=4&Market=0&MarketName=Cricket");  // a default: nothing written
    EXPECT_FALSE(exists());
    // Removing a default needs a file, since the built-in list cannot lose a line: the other three
    // are written out, with the empty line a removal leaves.
    bin("Exchange=0&Event=4&Market=0&MarketName=Cricket");
    EXPECT_EQ(readFile(file()), "0|13|0|Horse Racing - Todays Card\n0|14|0|Soccer - Fixtures\n"
                                "0|15|0|Greyhound - Todays Card\n\n");
}

// Stored lines are trimmed before they are compared, but the new line is not. So "a" matches "
// 1|2|3|a  " and changes nothing, while "a " matches no line and is added.
TEST_F(Favourites, TrimmedComparisonAndOddLines)
{
    writeFile(file(), "  1|2|3|a  \n5|6\n1|2|3|x|y\n\n7|8|9|a<b&c\n");
    add("Exchange=1&Event=2&Market=3&MarketName=a");  // equals the trimmed line
    EXPECT_EQ(readFile(file()), "  1|2|3|a  \n5|6\n1|2|3|x|y\n\n7|8|9|a<b&c\n");
    add("Exchange=1&Event=2&Market=3&MarketName=a%20");  // a trailing blank differs
    // Writing the list also trims the old lines: "  1|2|3|a  " becomes "1|2|3|a", while the added
    // line keeps its trailing blank. The empty line in the middle stays.
    EXPECT_EQ(readFile(file()), "1|2|3|a \n1|2|3|a\n5|6\n1|2|3|x|y\n\n7|8|9|a<b&c\n");
    // The menu is built from trimmed lines, so both "a" lines look alike. "5|6" gets an empty
    // market and text, "1|2|3|x|y" shows its fourth field alone, and the empty line is left out.
    EXPECT_EQ(get("/getFavourites").body,
              menu(entry("1", "2", "3", "a") + entry("1", "2", "3", "a") + entry("5", "6", "", "")
                   + entry("1", "2", "3", "x") + entry("7", "8", "9", "a&lt;b&amp;c")));
}

// An empty file differs from a missing one: it means that the user has no favourites, so the
// defaults do not come back.
TEST_F(Favourites, EmptyFileIsAnEmptyList)
{
    writeFile(file(), "");
    EXPECT_EQ(get("/getFavourites").body, menu(""));
    EXPECT_EQ(gApp.getLastMenu(), "");
}

TEST_F(Favourites, RefusedFields)
{
    writeFile(file(), "1|2|3|x\n");
    // A field without "=" counts as not given, while "MarketName=" is given and empty, which is
    // accepted. Line breaks are refused because one inside a field would split the stored line in
    // two: "a%0Ab" would leave "b" as a line of its own.
    const struct {
        std::string query;
        std::string text;  // "" : accepted
    } cases[] = {
        {"Event=2&Market=3&MarketName=x", "Exchange not specified."},
        {"Exchange=1&Market=3&MarketName=x", "Event not specified."},
        {"Exchange=1&Event=2&MarketName=x", "Market not specified."},
        {"Exchange=1&Event=2&Market=3", "MarketName not specified."},
        {"Exchange=1&Event=2&Market=3&MarketName", "MarketName not specified."},
        {"Exchange=1&Event=2&Market=3&MarketName=a%0Ab",
         "MarketName must not contain a line break."},
        {"Exchange=1%0D&Event=2&Market=3&MarketName=a", "Exchange must not contain a line break."},
        {"Exchange=1&Event=2&Market=3&MarketName=", ""},
    };
    for (const auto& c : cases) {
        for (const char* command : {"/addFavourite?", "/binFavourite?"}) {
            SCOPED_TRACE(command + c.query);
            // Read afresh for each request, so a refusal is compared with the list as it stood
            // just before it.
            const std::string before = readFile(file());
            const Reply reply = get(command + c.query);
            ASSERT_TRUE(reply.complete);
            if (c.text.empty()) {
                EXPECT_EQ(reply.status, 200);
                continue;
            }
            // A refusal, unlike a failed save, is a real HTTP error: the text stands in the status
            // line and in the body, and the connection is closed.
            EXPECT_EQ(reply.status, 400);
            EXPECT_EQ(reply.reason, c.text);
            EXPECT_EQ(reply.body, webtest::errorBody(400, c.text));
            EXPECT_TRUE(lastClosed);
            EXPECT_EQ(readFile(file()), before);
        }
    }
}

TEST_F(Favourites, Translations)
{
    Reply reply = get("/loadLanguage");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.reason, "Success");
    EXPECT_EQ(reply.body, "<OVR><ErrorCode>404</ErrorCode><ErrorText>Language translations not "
                          "found! Defaulting to English.</ErrorText></OVR>");
    EXPECT_TRUE(lastClosed);

    // Lines are trimmed whole and then split at "=", so " blank = x " gives the token "blank " and
    // the value " x". The comment, the empty line and "a=b=c" with its two "=" are dropped; "x="
    // and "=" stay, with empty parts.
    writeFile(root + "NLS.EN.txt",
              "#comment\ntitle=Trading\na=b=c\n\n blank = x \r\nx=\n=\nq<&=v\n");
    reply = get("/loadLanguage");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>"
                          "<words><token>title</token><value>Trading</value></words>"
                          "<words><token>blank </token><value> x</value></words>"
                          "<words><token>x</token><value></value></words>"
                          "<words><token></token><value></value></words>"
                          "<words><token>q&lt;&amp;</token><value>v</value></words></OVR>");
    EXPECT_FALSE(lastClosed);
}

TEST(Username, AccountNameOrEmpty)
{
    // A null source brings back the real account lookup. The source is shared by the whole
    // process, so the test puts it back at its end too, or later tests would see an empty name.
    OVApp::replaceUsernameSource(nullptr);
    const std::string name = OVApp::getUsername();
    EXPECT_FALSE(name.empty());  // the tests run as some account
    OVApp::replaceUsernameSource([] { return std::string(); });
    EXPECT_EQ(OVApp::getUsername(), "");
    OVApp::replaceUsernameSource(nullptr);
    EXPECT_EQ(OVApp::getUsername(), name);
}

}  // namespace
