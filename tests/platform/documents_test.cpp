/*
 * Checks the lookup of the Documents folder under HOME, which creates the folder when it is
 * missing. Each test sets up a TempHome first, then compares both the returned path and what is
 * left on disk. The path comes back even when no folder could be made there.
 */
#include "platform/documents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/temp_home.h"

TEST(DocumentsDirectory, IsCreatedPrivateWhenMissing)
{
    TempHome home;
    // With a mask of 077, a folder requested as 0777 would also end up 0700; a zero mask shows the
    // mode the function itself asks for.
    const mode_t previousMask = umask(0);
    const std::string documents = pelkDocumentsDirectory();
    umask(previousMask);

    EXPECT_EQ(documents, home.file("Documents"));
    struct stat info {};
    ASSERT_EQ(stat(documents.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(DocumentsDirectory, KeepsAnExistingFolderAsItIs)
{
    TempHome home;
    ASSERT_EQ(mkdir(home.file("Documents").c_str(), 0755), 0);
    std::ofstream(home.file("Documents/keep.txt")) << "x";

    EXPECT_EQ(pelkDocumentsDirectory(), home.file("Documents"));
    struct stat info {};
    ASSERT_EQ(stat(home.file("Documents").c_str(), &info), 0);
    // An existing folder is not tightened to the 0700 that a new one gets.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(stat(home.file("Documents/keep.txt").c_str(), &info), 0);
}

TEST(DocumentsDirectory, TrailingSlashOfHomeIsDropped)
{
    TempHome home;
    setenv("HOME", (home.path() + "//").c_str(), 1);
    EXPECT_EQ(pelkDocumentsDirectory(), home.file("Documents"));
}

TEST(DocumentsDirectory, MissingHomeGivesThePathWithoutCreatingParents)
{
    TempHome home;
    setenv("HOME", home.file("absent").c_str(), 1);
    EXPECT_EQ(pelkDocumentsDirectory(), home.file("absent/Documents"));
    struct stat info {};
    EXPECT_NE(stat(home.file("absent").c_str(), &info), 0);
}

TEST(DocumentsDirectory, AFileInTheWayIsLeftAlone)
{
    TempHome home;
    std::ofstream(home.file("Documents")) << "not a folder";
    EXPECT_EQ(pelkDocumentsDirectory(), home.file("Documents"));
    struct stat info {};
    ASSERT_EQ(stat(home.file("Documents").c_str(), &info), 0);
    // The returned path is therefore no proof of a folder; a caller that writes into it must
    // handle failure.
    EXPECT_TRUE(S_ISREG(info.st_mode));
}
