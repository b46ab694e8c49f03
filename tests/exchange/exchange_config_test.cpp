// The exchange configuration file: what it takes, what it refuses and how
// it says so, without ever quoting a value.
#include "exchange/exchange_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/home.h"
#include "foundation/trace.h"
#include "tests/support/temp_home.h"

namespace {

// This text is also spelled out in goodFile(), so the two must change together. The refusal test
// searches each error message for it to show that no message quotes a key.
constexpr const char* kTradingKey = "AbCdEfGh12345678";
constexpr const char* kTrainingKey = "ZyXwVuTs87654321";

std::string goodFile(const std::string& eol = "\n")
{
    std::string text;
    for (const char* line :
         {"endpoint1=https://api.example.com", "endpoint2=https://api-au.example.com:8443",
          "identity.uk=id.example.com", "identity.italy=id.example.it:443",
          "identity.spain=id.example.es", "identity.romania=id.example.ro",
          "identity.sweden=id.example.se:65535", "appkey.trading=AbCdEfGh12345678",
          "appkey.training=ZyXwVuTs87654321"})
        text += std::string(line) + eol;
    return text;
}

// The good file with the line starting `key=` replaced by `line` (removed
// when `line` is empty).
std::string goodFileWith(const std::string& key, const std::string& line)
{
    std::string text = goodFile();
    // The key must be in the good file: with no match `at` is npos and replace() throws
    // std::out_of_range.
    const size_t at = text.find(key + "=");
    const size_t end = text.find('\n', at);
    // The count takes in the line's own '\n'. For endpoint1, `at` is 0 and `end` is 33, so 34
    // characters go. A replacement therefore keeps the numbers of the later lines, while a removal
    // leaves no blank line and moves them up by one.
    text.replace(at, end - at + 1, line.empty() ? "" : line + "\n");
    return text;
}

// The TempHome member is built with the fixture, before SetUp() runs, so the data directory
// created there lies inside the temporary home and not in the user's own.
class ExchangeConfig : public ::testing::Test {
protected:
    // An ofstream creates a file but not its folder, so without this write() would have nowhere to
    // put the configuration.
    void SetUp() override { std::filesystem::create_directories(pelkDataDirectory()); }

    std::string path() const { return pelkDataDirectory() + "exchange.conf"; }

    void write(const std::string& text, mode_t mode = 0600)
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its mode is set.
        std::ofstream(path(), std::ios::binary | std::ios::trunc) << text;
        // chmod sets the mode exactly, whereas the mode of a newly created file depends on the
        // umask. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(chmod(path().c_str(), mode), 0);
    }

    TempHome home;
};

}  // namespace

TEST_F(ExchangeConfig, GoodFilesGiveEveryValue)
{
    // Each variant must give the same values as the plain file. The one that starts with an
    // indented endpoint1 line also removes the original line, because a key given twice is
    // refused. Blanks around the key, the '=' and the value are dropped.
    const std::string variants[] = {
        goodFile(),
        goodFile("\r\n"),
        goodFile("\r"),  // lone carriage returns end lines too
        "# hosts and keys\n\n   \n" + goodFile() + "# end",
        "  endpoint1 =  https://api.example.com \t\n" + goodFileWith("endpoint1", ""),
        goodFileWith("appkey.training", "appkey.training = ZyXwVuTs87654321"),
        goodFileWith("appkey.training", "")
            + "appkey.training=ZyXwVuTs87654321",  // no final line end
    };
    for (const std::string& text : variants) {
        SCOPED_TRACE(text);
        write(text);
        const ngExchangeConfig config = ngExchangeConfig::load();
        // Stops the test at the first refused variant, since the accessors below would then all
        // answer "" and bury the reason.
        ASSERT_TRUE(config.ok()) << config.error();
        EXPECT_EQ(config.endpoint(1), "https://api.example.com");
        EXPECT_EQ(config.endpoint(2), "https://api-au.example.com:8443");
        // Endpoints are numbered from 1. The numbers just outside the pair, 0 and 3, answer "" and
        // not a neighbouring host.
        EXPECT_EQ(config.endpoint(0), "");
        EXPECT_EQ(config.endpoint(3), "");
        EXPECT_EQ(config.identityHost("uk"), "id.example.com");
        EXPECT_EQ(config.identityHost("italy"), "id.example.it:443");
        EXPECT_EQ(config.identityHost("spain"), "id.example.es");
        EXPECT_EQ(config.identityHost("romania"), "id.example.ro");
        EXPECT_EQ(config.identityHost("sweden"), "id.example.se:65535");
        // Names match by exact case, so "Italy" finds nothing although "italy" is set. An unknown
        // name answers "", as an empty one does.
        EXPECT_EQ(config.identityHost("Italy"), "");
        EXPECT_EQ(config.identityHost(""), "");
        EXPECT_EQ(config.tradingKey(), kTradingKey);
        EXPECT_EQ(config.trainingKey(), kTrainingKey);
    }
}

TEST_F(ExchangeConfig, EachRefusalNamesTheLineAndTheRemedy)
{
    const std::string file = pelkDataDirectory() + "exchange.conf";
    const std::string notHost =
        " is not host[:port]; write the host name alone, without scheme, path or blank";
    // The full list as the unknown-key message prints it, in the order of the good file. A new key
    // has to be added here too.
    const std::string keys = "endpoint1, endpoint2, identity.uk, identity.italy, identity.spain, "
                             "identity.romania, identity.sweden, "
                             "appkey.trading and appkey.training";
    struct Case {
        // The bad values sit at the edges of each rule: ports 0 and 65536, an empty port and one
        // of twenty digits, too big for 64 bits; keys of 15 and 17 characters, and one of 16 that
        // ends in an underscore. The 70000 '#' characters would otherwise read as one long
        // comment, so it is their size that refuses them.
        std::string text;
        // The whole message, compared exactly. A missing key has no line to point at, so its
        // message gives only the file and the line to add. Empty text lacks every key and reports
        // the first, endpoint1.
        std::string error;
    } cases[] = {
        {"endpoint1 https://api.example.com\n" + goodFile(),
         file + " line 1: no '='; write key=value, or start a comment with '#'"},
        {goodFile() + "AbCdEfGh12345678\n",
         file + " line 10: no '='; write key=value, or start a comment with '#'"},
        {"# one\r# two\r\njunk\n" + goodFile(),
         file + " line 3: no '='; write key=value, or start a comment with '#'"},
        {goodFile() + "appkey.live=AbCdEfGh12345678\n",
         file + " line 10: unknown key; the keys are " + keys},
        {goodFile() + "Identity.UK=id.example.com\n",
         file + " line 10: unknown key; the keys are " + keys},
        {goodFile() + "\nappkey.trading=AbCdEfGh12345678\n",
         file + " line 11: appkey.trading given again (first on line 8); keep one of them"},
        {goodFileWith("endpoint1", "endpoint1=https://api.example.com/"),
         file
             + " line 1: endpoint1 is not https://host[:port]; remove any path, \"/\" or blank "
               "after the host"},
        {goodFileWith("endpoint1", "endpoint1=https://api.example.com/exchange"),
         file
             + " line 1: endpoint1 is not https://host[:port]; remove any path, \"/\" or blank "
               "after the host"},
        {goodFileWith("endpoint2", "endpoint2=http://api.example.com"),
         file
             + " line 2: endpoint2 does not start with https://; write https://host or "
               "https://host:port"},
        {goodFileWith("endpoint2", "endpoint2=api.example.com"),
         file
             + " line 2: endpoint2 does not start with https://; write https://host or "
               "https://host:port"},
        {goodFileWith("endpoint1", "endpoint1=https://"),
         file
             + " line 1: endpoint1 is not https://host[:port]; remove any path, \"/\" or blank "
               "after the host"},
        {goodFileWith("endpoint1", "endpoint1=https://api.example.com:0"),
         file + " line 1: endpoint1 has a port outside 1-65535; correct the port"},
        {goodFileWith("endpoint1", "endpoint1=https://api.example.com:65536"),
         file + " line 1: endpoint1 has a port outside 1-65535; correct the port"},
        {goodFileWith("identity.uk", "identity.uk=id.example.com:"),
         file + " line 3: identity.uk has a port outside 1-65535; correct the port"},
        {goodFileWith("identity.uk", "identity.uk=id.example.com:99999999999999999999"),
         file + " line 3: identity.uk has a port outside 1-65535; correct the port"},
        {goodFileWith("identity.uk", "identity.uk=https://id.example.com"),
         file + " line 3: identity.uk" + notHost},
        {goodFileWith("identity.italy", "identity.italy=id.example.it/api"),
         file + " line 4: identity.italy" + notHost},
        {goodFileWith("identity.spain", "identity.spain=id example.es"),
         file + " line 5: identity.spain" + notHost},
        {goodFileWith("identity.sweden", "identity.sweden="),
         file + " line 7: identity.sweden" + notHost},
        {goodFileWith("appkey.trading", "appkey.trading=AbCdEfGh1234567"),
         file
             + " line 8: appkey.trading is not 16 letters and digits; copy the application key "
               "again"},
        {goodFileWith("appkey.trading", "appkey.trading=AbCdEfGh123456789"),
         file
             + " line 8: appkey.trading is not 16 letters and digits; copy the application key "
               "again"},
        {goodFileWith("appkey.training", "appkey.training=AbCdEfGh1234567_"),
         file
             + " line 9: appkey.training is not 16 letters and digits; copy the application key "
               "again"},
        {goodFileWith("appkey.training", ""),
         file + ": no appkey.training line; add appkey.training=<16 letters and digits>"},
        {goodFileWith("endpoint2", ""),
         file + ": no endpoint2 line; add endpoint2=https://host[:port]"},
        {goodFileWith("identity.romania", ""),
         file + ": no identity.romania line; add identity.romania=host[:port]"},
        {"", file + ": no endpoint1 line; add endpoint1=https://host[:port]"},
        {std::string(70000, '#'),
         file + ": larger than 65536 bytes, so not a configuration file; replace it"},
    };
    for (const Case& c : cases) {
        // Cut to 200 characters so that a failure in the 70000-character case does not flood the
        // output.
        SCOPED_TRACE(c.text.substr(0, 200));
        write(c.text);
        const ngExchangeConfig config = ngExchangeConfig::load();
        EXPECT_EQ(config.error(), c.error);
        // A refused file leaves nothing behind, and its text holds no key.
        EXPECT_EQ(config.endpoint(1), "");
        EXPECT_EQ(config.identityHost("uk"), "");
        EXPECT_EQ(config.tradingKey(), "");
        EXPECT_EQ(config.trainingKey(), "");
        EXPECT_EQ(config.error().find(kTradingKey), std::string::npos);
        EXPECT_EQ(config.error().find(kTrainingKey), std::string::npos);
        // The first 15 characters of the trading key. The malformed keys in the cases begin with
        // them, and the 15-character one would slip past the search for the full key.
        EXPECT_EQ(config.error().find("AbCdEfGh1234567"), std::string::npos);
    }
}

// A plain TEST without the fixture, as no file is touched. A default-constructed value is refused
// with a reason of its own, so a caller that forgot to load sees a message and not an empty error.
TEST(ExchangeConfigValue, OneNoFileWasReadIntoIsRefused)
{
    const ngExchangeConfig config;
    EXPECT_FALSE(config.ok());
    EXPECT_EQ(config.error(), "no exchange configuration has been read");
    EXPECT_EQ(config.endpoint(1), "");
    EXPECT_EQ(config.tradingKey(), "");
}

TEST_F(ExchangeConfig, OnlyTheUserMayReadOrWriteIt)
{
    // Each refused mode has a read or write bit for group or others, and no accepted mode has one:
    // 0640 has the group's read bit, while 0700 gives rights to the owner alone. The refused modes
    // from 0640 to 0602 carry one such bit each, so every bit is tried by itself.
    struct Case {
        mode_t mode;
        bool taken;
    } cases[] = {{0600, true},  {0400, true},  {0700, true},  {0640, false},
                 {0604, false}, {0620, false}, {0602, false}, {0666, false}};
    for (const Case& c : cases) {
        // The trace prints the mode in decimal: 0640 shows as 416.
        SCOPED_TRACE(c.mode);
        write(goodFile(), c.mode);
        const ngExchangeConfig config = ngExchangeConfig::load();
        EXPECT_EQ(config.ok(), c.taken) << config.error();
        if (!c.taken) {
            // The path stands in the message twice, the second time inside the chmod command, so
            // that the user can copy the command whole.
            EXPECT_EQ(config.error(),
                      path()
                          + ": readable or writable by group or others, and it holds the "
                            "application keys; run chmod 600 "
                          + path());
            EXPECT_EQ(config.tradingKey(), "");
        }
    }
}

TEST_F(ExchangeConfig, MissingOrNotARegularFile)
{
    // SetUp() made the directory but nothing has called write(), so the file itself is absent.
    const std::string missing = ngExchangeConfig::load().error();
    // rfind with position 0 can match only at the start, so a result of 0 means that the message
    // begins with this text.
    EXPECT_EQ(
        missing.rfind(
            path() + ": missing; create it with one key=value line for each of endpoint1,", 0),
        0u)
        << missing;
    EXPECT_NE(missing.find("then run chmod 600 " + path()), std::string::npos);

    const std::string notRegular =
        path() + ": not a regular file; replace it with the configuration file";
    // An empty directory takes the file's name; being empty, it can be removed again by the plain
    // remove() below.
    std::filesystem::create_directory(path());
    EXPECT_EQ(ngExchangeConfig::load().error(), notRegular);
    std::filesystem::remove(path());

    // A FIFO must not hang the reader.
    ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and none comes here. If the reader
    // waited, this line would hang instead of failing a check.
    EXPECT_EQ(ngExchangeConfig::load().error(), notRegular);
    std::filesystem::remove(path());

    // A link to a private regular file is read through.
    const std::string target = home.file("real.conf");
    std::ofstream(target) << goodFile();
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    // create_symlink throws if the name is taken, hence the remove() before it. The mode that
    // counts is the target's, set to 0600 above.
    std::filesystem::create_symlink(target, path());
    EXPECT_TRUE(ngExchangeConfig::load().ok());

    // The directory name is written out here, while path() takes it from pelkDataDirectory(), so a
    // change of the default place shows up.
    EXPECT_EQ(ngExchangeConfig::defaultPath(), home.path() + "/.Orvello/exchange.conf");
}

// Another user could read the keys or point the hosts elsewhere. Only a
// privileged process can open such a private file, so elsewhere the case
// cannot arise and the test is skipped.
TEST_F(ExchangeConfig, AFileOfAnotherUserIsRefused)
{
    // Picks an id that is surely not this process's own, even when it runs as 65534.
    const uid_t otherUser = geteuid() == 65534 ? 65533 : 65534;
    const std::string target = home.file("other.conf");
    std::ofstream(target) << goodFile();
    // With mode 0600 the permission rule is met, so the refusal below can come only from the
    // owner.
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    if (chown(target.c_str(), otherUser, getegid()) != 0)
        GTEST_SKIP() << "cannot give a file to another user here";
    const std::string refusal =
        ": owned by another user, who can read the application keys and change the "
        "hosts; make the user its owner, then run chmod 600 ";
    // loadFile() names the path it was given, both at the start and in the chmod command.
    EXPECT_EQ(ngExchangeConfig::loadFile(target).error(), target + refusal + target);
    std::filesystem::create_symlink(target, path());
    // The link belongs to this user but its target does not, so the target's owner decides. The
    // message names the link, which is the path that was asked for.
    EXPECT_EQ(ngExchangeConfig::load().error(), path() + refusal + path());
}

TEST_F(ExchangeConfig, ARefusalIsTracedWithoutAnyValue)
{
    gTrace.init(0, home.file("trace.txt").c_str());
    // The sixteenth character is '!', so the length is right and the character alone causes the
    // refusal.
    write(goodFileWith("appkey.trading", "appkey.trading=AbCdEfGh1234567!"));
    EXPECT_FALSE(ngExchangeConfig::load().ok());
    // Closed before the file is read back, so that the traced lines are in it.
    gTrace.close();
    std::ifstream in(home.file("trace.txt"));
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(trace.find("exchange configuration refused: " + path()
                         + " line 8: appkey.trading is not 16"),
              std::string::npos)
        << trace;
    // Searching for the first eight characters of each key catches a partial quote as well as a
    // whole one. The training key is valid here and must stay out of the trace all the same.
    EXPECT_EQ(trace.find("AbCdEfGh"), std::string::npos);
    EXPECT_EQ(trace.find("ZyXwVuTs"), std::string::npos);
}
