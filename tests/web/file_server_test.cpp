// The static files of the web root: path resolution and refusals.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_paths.h"
#include "tests/support/temp_home.h"
#include "tests/web/handler_fixture.h"

namespace {

namespace fs = std::filesystem;

// Builds a small web root with links leading in and out of it, then checks which file a request
// path resolves to and what a client gets when there is none. resolveWebPath() is called directly
// for the single cases; a few paths then go through a whole connection.
void writeFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// HOME/.Orvello/htdocs/ with a page, a style folder, a file beside the
// root and links that lead in and out of it.
class WebRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = home.file(".Orvello/htdocs/");
        writeFile(root + "index.html", "page");
        writeFile(root + "css/a.css", "a{}");
        // A folder whose name really is "%2e%2e": its file is found under that name, which shows
        // that the resolver does not decode it into "..".
        writeFile(root + "%2e%2e/x.txt", "x");
        writeFile(home.file(".Orvello/secret.txt"), "secret");
        // The link's target counts from the link's own folder, so it names the secret.txt beside
        // htdocs.
        fs::create_symlink("../secret.txt", root + "out.txt");
        fs::create_symlink("..", root + "up");
        fs::create_symlink("css/a.css", root + "in.css");
        gWebBasePath = root;
    }

    TempHome home;
    std::string root;
};

TEST_F(WebRoot, Resolution)
{
    // Resolved paths have their links followed, so the expected ones must start from the real root
    // as well, in case the temporary HOME is itself reached through a link.
    const std::string real = fs::canonical(root).string() + "/";
    // A ".." may move about inside the root, but a path that climbs above it is refused even if it
    // comes back in, as "/css/../../.Orvello/htdocs/index.html" does. The explicit length 16 keeps
    // the zero byte and ".png" in the string: 11 + 1 + 4.
    const struct {
        std::string request;
        std::string path;  // relative to the root; "-" missing
    } cases[] = {
        {"", "index.html"},
        {"/", "index.html"},
        {"/index.html", "index.html"},
        {"index.html", "index.html"},
        {"/css/../index.html", "index.html"},
        {"/./css/./a.css", "css/a.css"},
        {"//css//a.css", "css/a.css"},
        {"/in.css", "css/a.css"},
        {"/%2e%2e/x.txt", "%2e%2e/x.txt"},
        {"/a/../../secret.txt", "-"},
        {"/../secret.txt", "-"},
        {"/..", "-"},
        {"/css/../../.Orvello/htdocs/index.html", "-"},
        {"/out.txt", "-"},
        {"/up/secret.txt", "-"},
        {"/nothing.js", "-"},
        {"/index.html\x01", "-"},
        {std::string("/index.html\0.png", 16), "-"},
        {"/index.html\x7f", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const std::string resolved = OVHandler::resolveWebPath(root, c.request);
        EXPECT_EQ(resolved, c.path == "-" ? "" : real + c.path);
    }
    // The root itself is inside; a root that does not exist holds nothing.
    EXPECT_EQ(OVHandler::resolveWebPath(root, "/css/.."), real.substr(0, real.size() - 1));
    EXPECT_EQ(OVHandler::resolveWebPath(home.file("none/"), "/index.html"), "");
    EXPECT_EQ(OVHandler::resolveWebPath("", "/index.html"), "");
}

// A path out of the root gets the same reply as a file that does not exist, so the reply does not
// tell that secret.txt is there.
TEST_F(WebRoot, MissingFilesGet404AndEndTheConnection)
{
    for (const char* path : {"/nothing.js", "/GetBets", "/a/../../secret.txt", "/out.txt"}) {
        SCOPED_TRACE(path);
        webtest::Connection connection;
        connection.start();
        connection.send(std::string("GET ") + path + " HTTP/1.1\r\n\r\n");
        const webtest::Reply reply = connection.reply();
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.reason, "Requested object not found!");
        EXPECT_EQ(reply.body, webtest::errorBody(404, "Requested object not found!"));
        EXPECT_TRUE(reply.hasHeader("Connection: close"));
        EXPECT_TRUE(connection.closedWithoutMore());
    }
}

}  // namespace
