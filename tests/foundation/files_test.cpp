/*
 * Checks reading, writing and renaming of files against the real file system. Each test makes its
 * own TempHome and takes its paths from it, apart from a few under /dev for conditions a temporary
 * folder cannot give. Inputs are written and results read back with the standard streams, so the
 * functions under test do not vouch for themselves. Tests of pelkWriteFile hold a CaptureStdout,
 * as that function prints the path.
 */
#include "foundation/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/capture_stdout.h"
#include "tests/support/temp_home.h"

namespace {

// pelkReadFile's buffer is released with free(), so unique_ptr's default deleter would be the
// wrong one.
struct Freer {
    void operator()(char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<char, Freer>;

void writeBytes(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary: it is flushed and closed when this statement ends, so the next
    // call sees the bytes.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads raw characters, blanks and zero bytes included, up to the end of the stream. A file
    // that cannot be opened reads as empty.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ReadFile, ReturnsTheBytesAndAZeroByte)
{
    TempHome home;
    const std::pair<std::string, std::string> files[] = {
        {"empty", ""},
        {"text.xml", "<a>x</a>\n"},
        {"binary", std::string("a\0b\xFF", 4)},
        {"large", std::string(200000, 'z')},
    };
    for (const auto& [name, bytes] : files) {
        writeBytes(home.file(name), bytes);
        Buffer buffer(pelkReadFile(home.file(name).c_str()));
        ASSERT_NE(buffer, nullptr) << name;
        EXPECT_EQ(std::string(buffer.get(), bytes.size()), bytes) << name;
        // One byte past the contents must belong to the buffer too; for the empty file that is
        // index 0.
        EXPECT_EQ(buffer.get()[bytes.size()], '\0') << name;
    }
}

TEST(ReadFile, GivesNullForWhatIsNotARegularFile)
{
    TempHome home;
    std::filesystem::create_directory(home.file("dir"));
    EXPECT_EQ(pelkReadFile(home.file("missing").c_str()), nullptr);
    EXPECT_EQ(pelkReadFile(home.file("dir").c_str()), nullptr);
    EXPECT_EQ(pelkReadFile(""), nullptr);
    EXPECT_EQ(pelkReadFile(nullptr), nullptr);
    EXPECT_EQ(pelkReadFile("/dev/null"), nullptr);
}

TEST(ReadFile, FollowsALinkToARegularFile)
{
    TempHome home;
    writeBytes(home.file("target"), "linked");
    std::filesystem::create_symlink(home.file("target"), home.file("link"));
    Buffer buffer(pelkReadFile(home.file("link").c_str()));
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer.get(), "linked");
}

TEST(WriteFile, PrintsThePathAndWritesTheBytes)
{
    TempHome home;
    // A length of 0 takes the data up to its first zero byte, so "ab\0cd" writes 2 bytes. A
    // positive length counts bytes, zero bytes included, so "abcdef" with 2 writes "ab".
    struct Case {
        std::string data;
        int length;
        int written;
        std::string content;
    };
    const Case cases[] = {
        {"abc", 0, 3, "abc"},
        {"", 0, 0, ""},
        {std::string("a\0b", 3), 3, 3, std::string("a\0b", 3)},
        {"abcdef", 2, 2, "ab"},
        {std::string("ab\0cd", 5), 0, 2, "ab"},
    };
    const std::string path = home.file("out.txt");
    for (const Case& c : cases) {
        // Longer than the content of any case (11 bytes against at most 3), so a write that did
        // not truncate would leave a tail.
        writeBytes(path, "old content");
        CaptureStdout capture;
        EXPECT_EQ(pelkWriteFile(path.c_str(), c.data.data(), c.length), c.written);
        EXPECT_EQ(capture.finish(), path + "\n");
        EXPECT_EQ(readBytes(path), c.content);
    }
}

TEST(WriteFile, GivesZeroWhenItCannotWrite)
{
    TempHome home;
    CaptureStdout capture;
    EXPECT_EQ(pelkWriteFile(home.file("no/such/dir/f").c_str(), "abc", 0), 0);
    EXPECT_EQ(pelkWriteFile(home.path().c_str(), "abc", 0), 0);
    EXPECT_EQ(pelkWriteFile(home.file("f").c_str(), nullptr, 5), 0);
    EXPECT_EQ(pelkWriteFile(home.file("g").c_str(), "abc", -1), 0);
    EXPECT_EQ(pelkWriteFile(nullptr, "abc", 3), 0);
    EXPECT_FALSE(std::filesystem::exists(home.file("g")));
    // Opening this device works but writing to it fails for want of space; systems without it skip
    // the check.
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(pelkWriteFile("/dev/full", "abc", 3), 0);  // the flush fails
    }
    capture.finish();
}

TEST(RenameFile, MovesAFile)
{
    TempHome home;
    writeBytes(home.file("a"), "x");
    std::string error = "stale";
    EXPECT_TRUE(RenameFile(home.file("a"), home.file("b"), error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(readBytes(home.file("b")), "x");
    EXPECT_FALSE(std::filesystem::exists(home.file("a")));
}

TEST(RenameFile, ExplainsFailuresNamingThePathsInOrder)
{
    TempHome home;
    const std::string file = home.file("file");
    const std::string dir = home.file("dir");
    const std::string full = home.file("full");
    writeBytes(file, "x");
    std::filesystem::create_directory(dir);
    std::filesystem::create_directories(full + "/entry");

    struct Case {
        std::string from;
        std::string to;
        // Paths the message must show in brackets, in this order; a path listed twice must appear
        // twice.
        std::vector<std::string> named;
    };
    const std::string missing = home.file("missing");
    const Case cases[] = {
        {missing, home.file("new"), {missing, home.file("new")}},  // ENOENT
        {file, dir, {dir, file}},                                  // EISDIR
        {dir, full, {full}},                                       // ENOTEMPTY
        {dir, dir + "/inner", {dir + "/inner", dir}},              // EINVAL
        {dir, file, {dir, file, dir, file}},                       // ENOTDIR
        {file + "/x",
         home.file("y"),
         {file + "/x", home.file("y"), file + "/x", home.file("y")}},  // ENOTDIR
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(RenameFile(c.from, c.to, error)) << c.from << " -> " << c.to;
        ASSERT_FALSE(error.empty()) << c.from << " -> " << c.to;
        EXPECT_EQ(error.back(), '.') << error;
        // The paths appear in brackets, in the order given.
        size_t at = 0;
        size_t count = 0;
        for (const std::string& path : c.named) {
            // The search goes on behind the last match, so order counts and a repeated path needs
            // a second occurrence. The 2 added below is for the brackets.
            at = error.find("[" + path + "]", at);
            ASSERT_NE(at, std::string::npos) << error;
            at += path.size() + 2;
            ++count;
        }
        // A bracket beyond those matched above means the message names a path too many.
        size_t brackets = 0;
        for (char ch : error)
            brackets += ch == '[';
        EXPECT_EQ(brackets, count) << error;
    }
}

TEST(RenameFile, LeavesUnknownErrorsUnexplained)
{
    TempHome home;
    writeBytes(home.file("a"), "x");
    struct stat homeStatus;
    struct stat shmStatus;
    // A rename cannot move a file between file systems, so the test needs a second one, with
    // another device number.
    if (stat(home.path().c_str(), &homeStatus) != 0 || stat("/dev/shm", &shmStatus) != 0
        || homeStatus.st_dev == shmStatus.st_dev || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    const std::string target = "/dev/shm/ovsrv-rename-" + std::to_string(getpid());
    std::string error = "stale";
    EXPECT_FALSE(RenameFile(home.file("a"), target, error));
    // With an empty message errno is what tells the cause, so it must survive the return.
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(error, "");
    // The target lies outside the TempHome, so it is removed here should the rename have worked
    // after all.
    std::remove(target.c_str());
}

}  // namespace
