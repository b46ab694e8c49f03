// Static files: content types and cache lines, the index page with its
// initial market and placeholders, browser-filtered style sheets, and the
// refusals of what is not a readable file inside the root.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/app.h"
#include "tests/support/frozen_clock.h"
#include "tests/web/web_root_fixture.h"
#include "app/build_version.h"

namespace {

namespace fs = std::filesystem;
using webtest::Reply;
using webtest::writeFile;

// Writes small files under the fixture's web root, requests them over a socket, and compares
// status, headers and body with exact expected text. Requests go through get(), except where many
// of them must share one stream or an OVHandler member is called directly. The index page tests
// also depend on process-wide state: the initial-market record in gApp, the build version and the
// username source. They set that state before each request, because serving the page reads the
// version and the name and may rewrite the record.
class FileServing : public webtest::WebRootTest {};

// The content type of every extension of the interface's table, in order.
const std::pair<const char*, const char*> kTypes[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"xml", "text/xml"},
    {"pdf", "application/pdf"},
    {"js", "text/javascript"},
    {"ls", "text/javascript"},
    {"mocha", "text/javascript"},
    {"json", "application/json"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"gif", "image/gif"},
    {"png", "image/png"},
    {"tiff", "image/tiff"},
    {"tif", "image/tiff"},
    {"xbm", "image/x-xbitmap"},
    {"xpm", "image/x-xpixmap"},
    {"ief", "image/ief"},
    {"rgb", "image/rgb"},
    {"g3fax", "image/g3fax"},
    {"g3f", "image/g3fax"},
    {"q3fax", "image/q3fax"},
    {"xwd", "image/x-xwindowdump"},
    {"pict", "image/x-pict"},
    {"ppm", "image/x-portable-pixmap"},
    {"pgm", "image/x-portable-graymap"},
    {"pbm", "image/x-portable-bitmap"},
    {"pnm", "image/x-portable-anymap"},
    {"bmp", "    image/x-ms-bmp"},
    {"ras", "image/x-cmu-raster"},
    {"pcd", "image/x-photo-cd"},
    {"cgm", "image/cgm"},
    {"fif", "image/fif"},
    {"dsf", "image/x-mgx-dsf"},
    {"cmx", "image/x-cmx"},
    {"dwg", "image/vnd.dwg"},
    {"dxf", "image/vnd.dxf"},
    {"svf", "image/vnd.svf"},
    {"epsi", "image/x-eps"},
    {"epsf", "image/x-eps"},
    {"au", "audio/basic"},
    {"snd", "audio/basic"},
    {"aif", "audio/x-aiff"},
    {"aiff", "audio/x-aiff"},
    {"aifc", "audio/x-aiff"},
    {"wav", "audio/x-wav"},
    {"mpa", "audio/x-mpeg"},
    {"mpega", "audio/x-mpeg"},
    {"abs", "audio/x-mpeg"},
    {"mp2a", "audio/x-mpeg2"},
    {"mpa2", "audio/x-mpeg2"},
    {"es", "audio/echospeech"},
    {"vox", "audio/voxware"},
    {"lcc", "application/fastman"},
    {"ra", "application/x-pn-realaudio"},
    {"ram", "application/x-pn-realaudio"},
    {"rm", "application/x-pn-realaudio-plugin"},
    {"rpm", "application/x-pn-realaudio-plugin"},
    {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"mpe", "video/mpeg"},
    {"mpv2", "video/mpeg2"},
    {"mp2v", "video/mpeg2"},
    {"qt", "video/quicktime"},
    {"mov", "video/quicktime"},
    {"avi", "video/x-msvideo"},
    {"movie", "video/x-sgi-movie"},
    {"vdo", "video/vdo"},
    {"viv", "video/vnd.vivo"},
    {"doc", "application/msword"},
    {"dot", "application/msword"},
    {"oda", "application/oda"},
    {"odt", "application/oda"},
    {"ott", "application/oda"},
    {"ods", "application/oda"},
    {"ots", "application/oda"},
    {"odp", "application/oda"},
    {"odg", "application/oda"},
    {"otg", "application/oda"},
    {"odm", "application/oda"},
    {"odb", "application/oda"},
    {"odf", "application/oda"},
    {"gtar", "application/x-gtar"},
    {"tar", "application/x-tar"},
    {"ustar", "application/x-ustar"},
    {"cpio", "application/x-cpio"},
    {"shar", "application/x-shar"},
    {"zip", "application/zip"},
    {"hqx", "application/mac-binhex40"},
    {"sit", "application/x-stuffit"},
    {"sea", "application/x-stuffit"},
    {"pl", "application/x-perl"},
    {"tcl", "application/x-tcl"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"ppz", "application/vnd.ms-powerpoint"},
    {"pps", "application/vnd.ms-powerpoint"},
    {"pot", "application/vnd.ms-powerpoint"},
    {"xls", "application/vnd.ms-excel"},
    {"xlc", "application/vnd.ms-excel"},
    {"xll", "application/vnd.ms-excel"},
    {"xlm", "application/vnd.ms-excel"},
    {"xlw", "application/vnd.ms-excel"},
    {"mpp", "application/vnd.ms-project"},
    {"mpc", "application/vnd.ms-project"},
    {"mpt", "application/vnd.ms-project"},
    {"mpx", "application/vnd.ms-project"},
    {"mpw", "application/vnd.ms-project"},
    {"wrl", "x-world/x-vrml"},
    {"vrml", "x-world/x-vrml"},
    {"vrw", "x-world/x-vream"},
    {"p3d", "application/x-p3d"},
    {"css", "text/css"},
    {"tsv", "text/tab-separated-values"},
    {"rtf", "application/rtf"},
    {"csv", "text/csv"},
    {"sgml", "text/sgml"},
    {"ogg", "application/ogg"},
    {"ps", "application/postscript"},
    {"ai", "application/postscript"},
    {"mp4", "application/mp4"},
    {"mpeg4", "application/mp4"},
};

// One Connection carries the whole table plus four odd names, so a reply that ended the stream
// would make the following requests fail. Each body contains its file's name, which would expose a
// reply left over from the request before.
TEST_F(FileServing, ContentTypesOnOneKeptConnection)
{
    webtest::Connection connection;
    connection.start();
    auto serve = [&](const std::string& name, const std::string& type) {
        SCOPED_TRACE(name);
        writeFile(root + name, "body of " + name);
        connection.send("GET /" + name + " HTTP/1.1\r\n\r\n");
        const Reply reply = connection.reply();
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.reason, "Success");
        // hasHeader matches a whole line, so the type must agree to the character. For f.bmp the
        // table's four leading spaces follow the usual one, giving five after the colon.
        EXPECT_TRUE(reply.hasHeader("Content-Type: " + type)) << reply.head;
        // A style sheet goes through the browser filter, which ends its last line.
        EXPECT_EQ(reply.body, "body of " + name + (type == "text/css" ? "\n" : ""));
    };
    for (const auto& [extension, type] : kTypes)
        serve(std::string("f.") + extension, type);
    // The extension lookup ignores case: Css finds the css entry and its filter.
    serve("x.Css", "text/css");
    // A name with no dot, an extension outside the table, or nothing after the dot falls back to
    // text/plain.
    serve("README", "text/plain");
    serve("f.unknown", "text/plain");
    serve("f.", "text/plain");
}

TEST_F(FileServing, CacheLines)
{
    FrozenClock clock(1700000000);
    writeFile(root + "logo.png", "png");
    writeFile(root + "picture.bmp", "bmp");
    writeFile(root + "sounds/x.wav", "wav");
    const Reply image = get("/logo.png");
    // Comparing the raw reply also pins the order of the header lines. Expires is Date plus 86400
    // seconds, one day, and Content-Length 3 counts the bytes of "png".
    EXPECT_EQ(image.raw(), "HTTP/1.1 200 Success\r\n"
                           "Date: Tue, 14 Nov 2023 22:13:20 GMT\r\n"
                           "Server: Orvello Nova 1.0\r\n"
                           "Content-Type: image/png\r\n"
                           "Cache-Control: private\r\n"
                           "Expires: Wed, 15 Nov 2023 22:13:20 GMT\r\n"
                           "Connection: Keep-Alive\r\n"
                           "Keep-Alive: timeout=2\r\n"
                           "Content-Length: 3\r\n\r\npng");
    const Reply bitmap = get("/picture.bmp");
    EXPECT_TRUE(bitmap.hasHeader("Content-Type:     image/x-ms-bmp"));
    EXPECT_TRUE(bitmap.hasHeader("Cache-Control: private"));
    const Reply sound = get("/sounds/x.wav");
    EXPECT_TRUE(sound.hasHeader("Content-Type: audio/x-wav"));
    EXPECT_TRUE(sound.hasHeader("Cache-Control: no-cache"));
}

TEST_F(FileServing, Refusals)
{
    writeFile(data + "secret.txt", "secret");
    writeFile(root + "inside.txt", "inside");
    // The target is relative to the link's own folder, so out.txt leads one level above the root.
    // The name lies inside the root while the content does not, so a check of the request path's
    // text alone would let it through.
    fs::create_symlink("../secret.txt", root + "out.txt");
    fs::create_directories(root + "index.html");
    fs::create_directories(root + "dir");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so
    // the refusal has to come without waiting for one.
    ASSERT_EQ(::mkfifo((root + "pipe.txt").c_str(), 0600), 0);
    // 404 stands for a path that is absent or leads outside the root, 400 for one that exists
    // inside it but is not a regular file. "/" gets 400 because it leads to index.html, which is a
    // folder in this test.
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/a/../../secret.txt", 404}, {"/out.txt", 404},    {"/nothing.js", 404},
        {"/index.html", 400},         {"/", 400},           {"/dir", 400},
        {"/pipe.txt", 400},           {"/inside.txt", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Reply reply = get(c.path);
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, c.status);
        // A served file leaves the connection open, whereas each refusal below must end it.
        if (c.status == 200) {
            EXPECT_EQ(reply.body, "inside");
            EXPECT_FALSE(lastClosed);
            continue;
        }
        EXPECT_EQ(reply.reason, "Requested object not found!");
        EXPECT_EQ(reply.body, webtest::errorBody(c.status, "Requested object not found!"));
        EXPECT_TRUE(lastClosed);
    }
}

// The application's initial-market record, read under its lock.
std::string initialMarket()
{
    // Held until the joined string is built, so the four fields come from one state of the record.
    std::lock_guard hold(gApp.mInitialMarket.mMutex);
    const OVInitialMarket& m = gApp.mInitialMarket;
    return m.mExchange + "/" + m.mEvent + "/" + m.mMarket + "/" + m.mMarketName;
}

// Puts the same text in all four fields, so a request that changes even one of them shows in what
// initialMarket() returns.
void setInitialMarket(const std::string& text)
{
    std::lock_guard hold(gApp.mInitialMarket.mMutex);
    gApp.mInitialMarket.mExchange = text;
    gApp.mInitialMarket.mEvent = text;
    gApp.mInitialMarket.mMarket = text;
    gApp.mInitialMarket.mMarketName = text;
}

TEST_F(FileServing, IndexPageInitialMarketAndPlaceholders)
{
    OVApp::replaceUsernameSource([] { return std::string("trader&<1>"); });
    gBuildVersion = "7.2";
    writeFile(root + "index.html",
              "x=REPLACEINITIALEXCHANGEID e=REPLACEINITIALEVENTID m=REPLACEINITIALMARKETID "
              "u=REPLACEINITIALUSERNAME v=REPLACEVERSION");
    // The record left when exchange and market are both missing or both 0; a request with
    // openThisTab=1 is the exception and leaves the record alone.
    const std::string cleared = "0/0/0/dummy";
    // A missing exchange counts as 0 while a missing event stays empty, so ?Market=5 gives the
    // page x=0 e= m=5 and the record 0//5/. An exchange given but empty is different: the page
    // shows it empty and the record stays as it was. Query values are stored percent-decoded and
    // put into the page HTML-escaped, so %3C is < in the record and &lt; in the page. A value that
    // is itself a placeholder comes out literally, so inserted text must not be scanned again.
    const struct {
        const char* target;
        std::string page;
        std::string market;  // the record afterwards; "keep": unchanged
    } cases[] = {
        {"/index.html?Exchange=1&Market=123&Event=456", "x=1 e=456 m=123", "1/456/123/"},
        {"/index.html?Exchange=0&Market=0", "x=0 e= m=0", cleared},
        {"/index.html", "x=0 e= m=", cleared},
        {"/", "x=0 e= m=", cleared},
        {"?Market=5", "x=0 e= m=5", "0//5/"},
        {"/index.html?Market=123", "x=0 e= m=123", "0//123/"},
        {"/index.html?openThisTab=1", "x=0 e= m=", "keep"},
        {"/index.html?Exchange=&Market=9", "x= e= m=9", "keep"},
        {"/index.html?Exchange=1&Market=123&Event=0", "x=1 e=0 m=123", "1/0/123/"},
        {"/index.html?Exchange=1%3Cb%3E&Market=7", "x=1&lt;b&gt; e= m=7", "1<b>//7/"},
        {"/index.html?Exchange=%22%27%26&Market=7", "x=&quot;&#39;&amp; e= m=7", "\"'&//7/"},
        {"/index.html?Exchange=REPLACEINITIALEXCHANGEID&Market=8",
         "x=REPLACEINITIALEXCHANGEID e= m=8", "REPLACEINITIALEXCHANGEID//8/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Reset for each case; otherwise a row that expects the cleared record could pass on what
        // the row before it had left.
        setInitialMarket("before");
        const Reply reply = get(c.target);
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.hasHeader("Content-Type: text/html"));
        EXPECT_EQ(reply.body, c.page + " u=trader&<1> v=7.2");
        EXPECT_EQ(initialMarket(), c.market == "keep" ? "before/before/before/before" : c.market);
    }
    // The source is not tied to one request, so the fixed name would otherwise outlast this test.
    OVApp::replaceUsernameSource(nullptr);
}

TEST_F(FileServing, AnotherSitesNavigationOpensTheIndexPageButNeverChoosesItsMarket)
{
    writeFile(root + "index.html", "x=REPLACEINITIALEXCHANGEID m=REPLACEINITIALMARKETID");
    const std::string navigation = "Sec-Fetch-Dest: document\r\nSec-Fetch-Mode: navigate\r\n";
    const struct {
        std::string headers;
        bool chosen;
    } cases[] = {
        {navigation + "Sec-Fetch-Site: cross-site\r\n", false},
        {navigation + "Sec-Fetch-Site: same-site\r\nReferer: http://127.0.0.1:3000/\r\n", false},
        {navigation + "Sec-Fetch-Site: cross-site\r\nReferer: http://evil.test/\r\n", false},
        {navigation + "Sec-Fetch-Site: none\r\n", true},  // typed or bookmarked
        {navigation + "Sec-Fetch-Site: same-origin\r\n", true},
        {navigation + "Sec-Fetch-Site: same-site\r\nReferer: http://127.0.0.1:9085/\r\n", true},
        {"", true},  // a browser without fetch metadata
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        setInitialMarket("before");
        const Reply reply = get("/index.html?Exchange=1&Market=123", c.headers);
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, c.chosen ? "x=1 m=123" : "x=0 m=");
        // Without a choice the record must keep its marks. Treating the request as a plain
        // /index.html would not do, since that clears the record to 0/0/0/dummy.
        EXPECT_EQ(initialMarket(), c.chosen ? "1//123/" : "before/before/before/before");
    }
}

TEST_F(FileServing, IndexPageLoopbackOriginsAndOtherIndexNames)
{
    writeFile(root + "oldindex.html", "<a href=\"http://127.0.0.1:9080/getStatus\">"
                                      "http://127.0.0.1:9085/x http://127.0.0.1:9081/y "
                                      "REPLACEVERSION</a>");
    gBuildVersion = "6.x";
    const Reply reply = get("/oldindex.html?openThisTab=1");
    EXPECT_EQ(reply.body, "<a href=\"/getStatus\">/x http://127.0.0.1:9081/y 6.x</a>");
    // The same kind of text comes back untouched from plain.html, so the rewriting depends on the
    // file's name and not on its text/html type.
    writeFile(root + "plain.html", "http://127.0.0.1:9080/ REPLACEVERSION");
    EXPECT_EQ(get("/plain.html").body, "http://127.0.0.1:9080/ REPLACEVERSION");
}

TEST_F(FileServing, StyleSheetsByBrowser)
{
    // A line starting with ?: lists browser codes and gives its rule after :?, so the second line
    // is for GC9 and FF and the third for SMac. The empty piece after the final line break is
    // written out as a line too, hence the double break at the end of the expected text.
    const std::string sheet = "a{}\n?:GC9?:FF:?b{}\n?:SMac:?c{}\n";
    // A code must match whole: FFMac does not get the line meant for FF. In the row with spaces,
    // both ends of each line are trimmed, carriage returns included, and the unfinished last line
    // gains its break.
    const struct {
        const char* code;
        std::string css;
        std::string out;
    } cases[] = {
        {"GC9", sheet, "a{}\nb{}\n\n"},
        {"FF", sheet, "a{}\nb{}\n\n"},
        {"SMac", sheet, "a{}\nc{}\n\n"},
        {"FFMac", sheet, "a{}\n\n"},
        {"GC9", "?:GC9?b{}\n", "\n"},                 // applies, but no ":?"
        {"", "?:?x{}\n?::y{}\n?:GC9:?z{}", "x{}\n"},  // empty code
        {"", "?::?y{}", "y{}\n"},
        {"GC9", "  a{}  \r\n\t?:GC9:?b{} \r\nc", "a{}\nb{}\nc\n"},
        {"GC9", "", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + ": " + c.css);
        // Not started, so no thread is using the handler while its members are set and called from
        // here.
        webtest::Connection connection;
        connection.handler->browserCode = c.code;
        std::string css = c.css;
        connection.handler->cssToBrowser(css);
        EXPECT_EQ(css, c.out);
    }
    // Served: the code comes from the request's User-Agent line.
    writeFile(root + "css/ladder.css", sheet);
    // Nothing sets the code by hand here: Safari on a Macintosh yields SMac, so the c rule stays
    // and the b rule goes.
    const Reply reply = get("/css/ladder.css", "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS "
                                               "X 10_15_7) Version/17.1 Safari/605.1.15\r\n");
    EXPECT_TRUE(reply.hasHeader("Content-Type: text/css"));
    EXPECT_EQ(reply.body, "a{}\nc{}\n\n");
}

TEST_F(FileServing, FileHelpers)
{
    // A missing file and a folder both load as an empty string, the same result as an empty file.
    EXPECT_EQ(OVHandler::loadFile(root + "missing.txt"), "");
    EXPECT_EQ(OVHandler::loadFile(root), "");
    EXPECT_FALSE(OVHandler::saveFile(root + "no/such/folder/x.txt", "x"));
    // The explicit length keeps the zero byte and the c after it; built from the literal alone,
    // the string would stop after four bytes.
    const std::string bytes("a\r\nb\0c", 6);
    ASSERT_TRUE(OVHandler::saveFile(root + "saved.txt", bytes));
    EXPECT_EQ(OVHandler::loadFile(root + "saved.txt"), bytes);
    struct stat info;
    ASSERT_EQ(::stat((root + "saved.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(OVHandler::saveFile(root + "saved.txt", "y"));  // truncated
    EXPECT_EQ(OVHandler::loadFile(root + "saved.txt"), "y");

    // The menu is the span between </ErrorText> and </OVR>. When the closing tag is absent, or
    // stands before </ErrorText> as in the last call, there is no such span and the result is
    // empty.
    EXPECT_EQ(OVHandler::extractLastMenu(
                  "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><sport>x</sport></OVR>"),
              "<sport>x</sport>");
    EXPECT_EQ(OVHandler::extractLastMenu("<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>"),
              "");
    EXPECT_EQ(OVHandler::extractLastMenu("</OVR></ErrorText>"), "");
}

}  // namespace
