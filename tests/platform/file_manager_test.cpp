/*
 * Checks the existence, creation and removal helpers on real files under a TempHome, by their
 * results and by what remains on disk. Links are the case to watch: the existence check follows
 * them, while removal takes the link itself.
 */
#include "platform/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/temp_home.h"

TEST(FileManager, ExistenceAndKind)
{
    TempHome home;
    std::ofstream(home.file("file.txt")) << "x";
    ASSERT_EQ(symlink(home.file("gone").c_str(), home.file("dangling").c_str()), 0);

    // Starts as the wrong answer, so the check below passes only if the call writes false.
    bool isDirectory = true;
    EXPECT_TRUE(pelkFileExists(home.file("file.txt"), isDirectory));
    EXPECT_FALSE(isDirectory);
    EXPECT_TRUE(pelkFileExists(home.path(), isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_FALSE(pelkFileExists(home.file("missing"), isDirectory));
    // The flag was true from the folder before, so a missing path must reset it too.
    EXPECT_FALSE(isDirectory);
    EXPECT_FALSE(pelkFileExists(home.file("dangling")));
    EXPECT_FALSE(pelkFileExists(""));
}

TEST(FileManager, CreateDirectoryWithAndWithoutIntermediates)
{
    TempHome home;
    bool isDirectory = false;

    EXPECT_FALSE(pelkCreateDirectory(home.file("a/b/c"), false));
    // The refused call must not leave the first part of the path behind.
    EXPECT_FALSE(pelkFileExists(home.file("a")));

    EXPECT_TRUE(pelkCreateDirectory(home.file("a/b/c"), true));
    EXPECT_TRUE(pelkFileExists(home.file("a/b/c"), isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_TRUE(pelkCreateDirectory(home.file("a/b/c"), true))
        << "existing folder with intermediates";
    // Without intermediates, an existing folder counts as failure, so false does not mean the
    // folder is absent.
    EXPECT_FALSE(pelkCreateDirectory(home.file("a/b/c"), false)) << "existing folder without";

    EXPECT_TRUE(pelkCreateDirectory(home.file("d"), false, 0700));
    struct stat info {};
    ASSERT_EQ(stat(home.file("d").c_str(), &info), 0);
    // Only group and other bits are compared; a umask can clear bits but not add them, so this
    // holds under any mask.
    EXPECT_EQ(info.st_mode & 0077, 0u);

    std::ofstream(home.file("plain")) << "x";
    EXPECT_FALSE(pelkCreateDirectory(home.file("plain/sub"), true));
    EXPECT_FALSE(pelkCreateDirectory("", true));
}

TEST(FileManager, RemoveFilesFoldersAndLinks)
{
    TempHome home;
    ASSERT_TRUE(pelkCreateDirectory(home.file("tree/inner"), true));
    std::ofstream(home.file("tree/inner/f")) << "x";
    std::ofstream(home.file("kept")) << "x";
    ASSERT_EQ(symlink(home.file("kept").c_str(), home.file("link").c_str()), 0);

    EXPECT_TRUE(pelkRemoveItem(home.file("tree")));
    EXPECT_FALSE(pelkFileExists(home.file("tree")));
    EXPECT_TRUE(pelkRemoveItem(home.file("link")));
    // Removing the link must leave its target in place.
    EXPECT_TRUE(pelkFileExists(home.file("kept")));
    EXPECT_TRUE(pelkRemoveItem(home.file("kept")));
    EXPECT_FALSE(pelkRemoveItem(home.file("kept")));
    EXPECT_FALSE(pelkRemoveItem(""));
}
