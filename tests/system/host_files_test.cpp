// tests/system/host_files_test.cpp: the host calls beyond the seam on a real scratch directory:
// a text rewritten in place, a file moved to a name that is taken, a private directory removed.
#include "system/host_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "system/directories.h"
#include "tests/support/work_area.h"

namespace {

TEST(HostFiles, WriteInPlaceLeavesOnlyTheNewTextAndReadSmallFileStopsPastTheLimit)
{
    const WorkArea area;
    const UniqueFd directory = OpenDirectory(area.Path().string());
    ASSERT_TRUE(directory.IsOpen());
    UniqueFd file = OpenForRewritingAt(directory.Get(), "record");
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(WriteInPlace(file.Get(), "a long first text\n"));
    ASSERT_TRUE(WriteInPlace(file.Get(), "short\n"));
    EXPECT_EQ(area.Read("record"), "short\n");
    EXPECT_EQ(ReadSmallFileAt(directory.Get(), "record", 100), "short\n");

    area.Write("big", std::string(10000, 'x'));
    const auto big = ReadSmallFileAt(directory.Get(), "big", 5000);
    ASSERT_TRUE(big);
    EXPECT_GT(big->size(), 5000u);
    EXPECT_FALSE(ReadSmallFileAt(directory.Get(), "missing", 100));
    // Never through a symbolic link.
    std::filesystem::create_symlink("record", area.Path() / "link");
    EXPECT_FALSE(ReadSmallFileAt(directory.Get(), "link", 100));
}

TEST(HostFiles, AMoveNeverReplacesAnEntryAndAFreeNameTakesTheFile)
{
    const WorkArea area;
    const UniqueFd directory = OpenDirectory(area.Path().string());
    area.Write("new", "made here");
    area.Write("taken", "the user's");
    const auto made = IdentityAt(directory.Get(), "new");
    ASSERT_TRUE(made);

    EXPECT_EQ(MoveWithoutReplacingAt(directory.Get(), "new", "taken"), EEXIST);
    EXPECT_EQ(area.Read("taken"), "the user's");
    EXPECT_EQ(MoveWithoutReplacingAt(directory.Get(), "new", "free"), 0);
    EXPECT_EQ(IdentityAt(directory.Get(), "free"), made);
    EXPECT_FALSE(IdentityAt(directory.Get(), "new"));
    EXPECT_EQ(area.FileNames(), (std::set<std::string>{"free", "taken"}));
}

TEST(HostFiles, APrivateDirectoryIsTheUsersOwnAndGoesWithItsLinks)
{
    const WorkArea area;
    const std::string path = (area.Path() / "private").string();
    ASSERT_EQ(MakePrivateDirectory(path), 0);
    EXPECT_EQ(MakePrivateDirectory(path), EEXIST);
    EXPECT_TRUE(IsPrivateDirectory(path));
    const UniqueFd directory = OpenDirectory(path);
    ASSERT_EQ(MakeSymbolicLinkAt(directory.Get(), "SONGS.ZIP", "/nowhere"), 0);
    area.Write("private/file", "bytes");

    std::filesystem::create_directory_symlink(path, area.Path() / "linked");
    EXPECT_FALSE(IsPrivateDirectory((area.Path() / "linked").string()));
    RemoveTree((area.Path() / "linked").string()); // a link to it is not it
    EXPECT_TRUE(std::filesystem::exists(area.Path() / "private" / "file"));

    RemoveTree(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_symlink(area.Path() / "linked"));
}

} // namespace
