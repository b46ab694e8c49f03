// The staged front end (<build>/bundle/Products/usr/local/bin/htdocs):
// its version file and sounds, and the page the server gives from it once
// it is installed into the data directory as `make run` does.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/text.h"
#include "platform/sound_player.h"
#include "tests/support/temp_home.h"
#include "tests/web/program_fixture.h"
#include "tests/web/web_root_fixture.h"

namespace {

namespace fs = std::filesystem;

// Found from the running test binary, so the working directory does not matter.
fs::path stagedTree()
{
    // The first parent_path() drops the binary's name and the second its directory: a binary at
    // /b/tests/x gives /b/bundle/Products/usr/local/bin/htdocs.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bundle" / "Products"
           / "usr" / "local" / "bin" / "htdocs";
}

const char* const kSounds[] = {"countdown", "scheduled", "suspend", "unsuspend"};

TEST(Staging, TreeHoldsVersionPageTranslationsAndSounds)
{
    const fs::path tree = stagedTree();
    ASSERT_TRUE(fs::is_directory(tree)) << tree;
    const std::string version = webtest::readFile(tree / "currentversion.txt");
    EXPECT_FALSE(Trim(version, true).empty());
    EXPECT_TRUE(fs::is_regular_file(tree / "index.html"));
    EXPECT_TRUE(fs::is_regular_file(tree / "NLS.EN.txt"));
    for (const char* name : kSounds) {
        SCOPED_TRACE(name);
        const fs::path path = tree / (std::string(name) + ".wav");
        const std::string bytes = webtest::readFile(path);
        // A plain WAV header takes 44 bytes, so a longer file has samples too. The assertion also
        // stops a short file before substr(8, 4), which throws when it starts past the end.
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        // Bytes 4 to 7 hold the RIFF chunk's size, so the form type starts at 8.
        EXPECT_EQ(bytes.substr(8, 4), "WAVE");
        pelkSoundPlayer player;
        EXPECT_TRUE(player.loadFile(path.string()));
        EXPECT_TRUE(player.isLoaded());
    }
}

TEST(Staging, InstalledTreeIsServed)
{
    TempHome home;
    // The parent has to exist first, because fs::copy creates the target directory but not the
    // ones above it.
    fs::create_directories(home.file(".Orvello"));
    fs::copy(stagedTree(), home.file(".Orvello/htdocs"), fs::copy_options::recursive);
    // The page shows just the first word of the version file, so a text such as "2.1 beta" is
    // looked for as "2.1".
    const std::string version =
        SplitString(Trim(webtest::readFile(stagedTree() / "currentversion.txt"), true), " ")
            .front();
    webtest::Program server(home.path());
    ASSERT_TRUE(server.accepting());
    const int fd = entrytest::connectLoopback(server.port());
    ASSERT_GE(fd, 0);
    const std::string request = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    ::shutdown(fd, SHUT_WR);
    const std::string reply = entrytest::readAll(fd);
    ::close(fd);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 Success\r\n", 0), 0u) << reply.substr(0, 200);
    EXPECT_NE(reply.find("Content-Type: text/html\r\n"), std::string::npos);
    EXPECT_NE(reply.find("<span id=\"version\">" + version + "</span>"), std::string::npos);
    // A placeholder the server left unfilled would still contain this word.
    EXPECT_EQ(reply.find("REPLACE"), std::string::npos);
    EXPECT_EQ(reply.find("http://127.0.0.1:9080"), std::string::npos);
}

}  // namespace
