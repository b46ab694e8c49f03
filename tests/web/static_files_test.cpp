// The web root's files kept in memory: served again only while the path
// still shows the same unchanged file, and the bodies made from them (a
// browser's style sheet, a filled index page) kept by what they were made of.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/build_version.h"
#include "tests/web/web_root_fixture.h"
#include "web/static_files.h"

namespace {

namespace fs = std::filesystem;
using webtest::Reply;
using webtest::writeFile;

class StaticFiles : public webtest::WebRootTest {
protected:
    // Past the time a change must age before its file is kept.
    static void letSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

    bool kept(const std::string& target) const
    {
        return OVStaticFiles::shared().find(root + std::string(1, '\0') + target) != nullptr;
    }

    std::string body(const std::string& target, const std::string& headers = "")
    {
        const Reply reply = get(target, headers);
        EXPECT_TRUE(reply.complete) << target;
        return reply.status == 200 ? reply.body : "status " + std::to_string(reply.status);
    }
};

TEST_F(StaticFiles, AKeptFileIsServedOnlyWhileItIsTheSameUnchangedFile)
{
    writeFile(root + "a.js", "one");
    writeFile(data + "outside.js", "out");
    EXPECT_EQ(body("/a.js"), "one");
    EXPECT_FALSE(kept("/a.js"));  // just written: a same-size rewrite could go unseen
    letSettle();
    EXPECT_EQ(body("/a.js"), "one");
    EXPECT_TRUE(kept("/a.js"));
    EXPECT_EQ(body("/a.js"), "one");

    writeFile(root + "a.js", "two");  // same size, same inode
    EXPECT_EQ(body("/a.js"), "two");
    letSettle();
    EXPECT_EQ(body("/a.js"), "two");
    ASSERT_TRUE(kept("/a.js"));

    // Swapped for a link that leaves the root: refused as it was before.
    fs::remove(root + "a.js");
    fs::create_symlink(data + "outside.js", root + "a.js");
    EXPECT_EQ(body("/a.js"), "status 404");
    EXPECT_FALSE(kept("/a.js"));
    fs::remove(root + "a.js");
    EXPECT_EQ(body("/a.js"), "status 404");

    // A file too large to keep is read whole for every request.
    const std::string large(OVStaticFiles::kMaxFileBytes + 1, 'x');
    writeFile(root + "large.js", large);
    letSettle();
    EXPECT_EQ(body("/large.js"), large);
    EXPECT_FALSE(kept("/large.js"));
}

TEST_F(StaticFiles, BodiesMadeFromAKeptFileFollowTheirBrowserAndValues)
{
    OVApp::replaceUsernameSource([] { return std::string("ann"); });
    gBuildVersion = "7.2";
    writeFile(root + "s.css", "a{}\n?:GC9?:FF:?b{}\n?:SMac:?c{}\n");
    writeFile(root + "index.html", "m=REPLACEINITIALMARKETID u=REPLACEINITIALUSERNAME "
                                   "v=REPLACEVERSION");
    letSettle();
    const std::string safari = "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) "
                               "Version/17.1 Safari/605.1.15\r\n";
    const std::string chrome = "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) "
                               "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
                               "Safari/537.36\r\n";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(body("/s.css", safari), "a{}\nc{}\n\n");
        EXPECT_EQ(body("/s.css", chrome), "a{}\nb{}\n\n");
        EXPECT_EQ(body("/index.html?Market=5"), "m=5 u=ann v=7.2");
        EXPECT_EQ(body("/index.html?Market=6"), "m=6 u=ann v=7.2");
    }
    EXPECT_TRUE(kept("/s.css"));
    EXPECT_TRUE(kept("/index.html"));
    OVApp::replaceUsernameSource([] { return std::string("bob"); });
    gBuildVersion = "7.3";
    EXPECT_EQ(body("/index.html?Market=5"), "m=5 u=bob v=7.3");
    OVApp::replaceUsernameSource(nullptr);
}

}  // namespace
