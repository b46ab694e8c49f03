// The server process's files in the data directory: what a start writes
// and what a stop removes stay inside it, whatever stands there or when
// there is no data directory at all.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "launcher/server_process.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/temp_home.h"

using namespace launchertest;

namespace {

bool isLink(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

// A start empties ovsrv.out and writes ovsrv.pid: a link standing in for
// either is replaced, never written through (that would empty the file it
// points to and take its permissions to 0600).
TEST(LauncherServerProcessFilesInside, StartReplacesLinksInsteadOfWritingThroughThem)
{
    TempHome home;
    const fs::path data = home.file("data dir");
    const fs::path outside = home.file("outside");
    fs::create_directories(data);
    fs::create_directories(outside);
    writeFile(outside / "precious.txt", "keep me\n", fs::perms(0644));
    writeFile(outside / "other.txt", "keep me too\n", fs::perms(0644));
    fs::create_symlink(outside / "precious.txt", data / "ovsrv.out");
    fs::create_symlink(outside / "other.txt", data / "ovsrv.pid");
    writeFile(data / "ovsrv", "#!/bin/sh\necho started\n", fs::perms(0755));

    LauncherServerProcess server(data.string());
    std::string error;
    ASSERT_TRUE(server.start((data / "ovsrv").string(), error)) << error;
    EXPECT_EQ(error, "");
    int status = 0;
    ASSERT_EQ(::waitpid(server.pid(), &status, 0), server.pid());

    EXPECT_EQ(readFile(outside / "precious.txt"), "keep me\n");
    EXPECT_EQ(readFile(outside / "other.txt"), "keep me too\n");
    EXPECT_EQ(modeOf(outside / "precious.txt"), 0644u);
    EXPECT_EQ(modeOf(outside / "other.txt"), 0644u);
    for (const char* name : {"ovsrv.out", "ovsrv.pid"}) {
        EXPECT_FALSE(isLink(data / name)) << name;
        EXPECT_EQ(modeOf(data / name), 0600u) << name;
    }
    EXPECT_EQ(readFile(data / "ovsrv.out"), "started\n");
    EXPECT_EQ(readFile(data / "ovsrv.pid"), std::to_string(server.pid()) + "\n");
}

// Without HOME there is no data directory: a stop (which removes the pid
// file of a gone server) must not take "/ovsrv.pid" for it.
TEST(LauncherServerProcessFilesInside, NoDataDirectoryRemovesNothingAtTheRoot)
{
    const fs::path rootPidFile = "/ovsrv.pid";
    if (::access("/", W_OK) != 0 || fs::exists(fs::symlink_status(rootPidFile)))
        GTEST_SKIP() << "the root directory is not writable here, or has an ovsrv.pid";
    writeFile(rootPidFile, "1\n");
    struct Cleanup {
        fs::path path;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } cleanup{rootPidFile};

    LauncherServerProcess server("");
    EXPECT_TRUE(server.removePidFileIfGone());
    EXPECT_EQ(server.pidFromFile(), std::nullopt);
    EXPECT_TRUE(fs::exists(rootPidFile));
}
