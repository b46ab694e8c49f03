#include "storage/documents_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/file_manager.h"
#include "tests/support/temp_home.h"

namespace {

std::string resolved(const std::string& path)
{
    return std::filesystem::weakly_canonical(path).string();
}

// The folder is prepared once per HOME: a new HOME gets its own, and a
// prepare asked for again (the folder removed meanwhile) is what every
// thread takes next.
TEST(DocumentsFolder, PreparedOncePerHomeAndAgainWhenAsked)
{
    TempHome first;
    const std::string firstAnswer = pelkPreparedDocuments();
    EXPECT_EQ(firstAnswer, resolved(first.file("Documents")));
    struct stat info {};
    ASSERT_EQ(::stat(first.file("Documents/sqlite3").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    {
        TempHome second;
        EXPECT_EQ(pelkPreparedDocuments(), resolved(second.file("Documents")));
        EXPECT_TRUE(pelkFileExists(second.file("Documents/sqlite3")));
    }
    EXPECT_EQ(pelkPreparedDocuments(), firstAnswer);

    // Moved away and replaced by a link: the cached answer stands until a
    // prepare is asked for, which every thread then takes.
    ASSERT_EQ(rename(first.file("Documents").c_str(), first.file("moved").c_str()), 0);
    ASSERT_EQ(mkdir(first.file("elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink(first.file("elsewhere").c_str(), first.file("Documents").c_str()), 0);
    EXPECT_EQ(pelkPreparedDocuments(), firstAnswer) << "no system call looks again";
    std::string seen;
    std::thread([&] { seen = pelkPreparedDocuments(); }).join();
    EXPECT_EQ(seen, firstAnswer);
    EXPECT_EQ(pelkPrepareDocumentsAgain(), resolved(first.file("elsewhere")));
    std::thread([&] { seen = pelkPreparedDocuments(); }).join();
    EXPECT_EQ(seen, resolved(first.file("elsewhere")));
    EXPECT_EQ(pelkPreparedDocuments(), resolved(first.file("elsewhere")));
    EXPECT_TRUE(pelkFileExists(first.file("elsewhere/sqlite3")));
}

}  // namespace
