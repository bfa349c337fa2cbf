// tests/system/posix_file_system_test.cpp: the real file system in a scratch directory, and the
// channels over it where links are concerned.
#include "system/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <tuple>

#include "common/error_code.h"
#include "host/channels.h"
#include "tests/support/work_area.h"

namespace {

namespace fs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test {
protected:
    WorkArea scratch;
    PosixFileSystem files{scratch.Path().string()};
};

TEST_F(PosixFileSystemTest, CreatesWritesCutsAndReadsFiles)
{
    EXPECT_EQ(files.Create("NEW.TXT"), 0);
    EXPECT_EQ(files.Create("NEW.TXT"), EEXIST);
    scratch.Write("NEW.TXT", "old contents");
    {
        OpenResult opened = files.Open("NEW.TXT", OpenMode::Write);
        ASSERT_TRUE(opened.file) << opened.error;
        EXPECT_EQ(opened.file->TruncateHere(), 0);
        const std::string bytes = "fresh";
        const ByteCount written = opened.file->Write(bytes);
        EXPECT_EQ(written.count, 5u);
        EXPECT_EQ(written.error, 0);
        EXPECT_EQ(opened.file->Close(), 0);
    }
    EXPECT_EQ(scratch.Read("NEW.TXT"), "fresh");

    OpenResult reading = files.Open("NEW.TXT", OpenMode::Read);
    ASSERT_TRUE(reading.file);
    char buffer[3];
    EXPECT_EQ(reading.file->Read(buffer).count, 3u);
    EXPECT_EQ(std::string(buffer, 3), "fre");
    EXPECT_EQ(reading.file->Read(buffer).count, 2u);
    EXPECT_EQ(reading.file->Read(buffer).count, 0u);
    EXPECT_EQ(reading.file->Write(std::string("x")).error, EBADF);
}

TEST_F(PosixFileSystemTest, ReportsWhyItRefuses)
{
    fs::create_directory(scratch.Path() / "SUB");
    ASSERT_EQ(::mkfifo((scratch.Path() / "FIFO").c_str(), 0600), 0);
    EXPECT_EQ(files.Open("MISSING", OpenMode::Read).error, ENOENT);
    EXPECT_EQ(files.Open("MISSING", OpenMode::Write).error, ENOENT);
    EXPECT_EQ(files.Open("SUB", OpenMode::Read).error, EISDIR);
    EXPECT_EQ(files.Open("SUB", OpenMode::Write).error, EISDIR);
    EXPECT_EQ(files.Open("FIFO", OpenMode::Read).error, EACCES); // and does not wait for a writer
    EXPECT_EQ(files.Create("NODIR/FILE"), ENOENT);
    EXPECT_EQ(files.Remove("SUB"), EISDIR);
    EXPECT_EQ(files.Remove("MISSING"), ENOENT);
    EXPECT_EQ(files.List("NODIR").error, ENOENT);
    PosixFileSystem nowhere((scratch.Path() / "NODIR").string());
    EXPECT_EQ(nowhere.Open("FILE", OpenMode::Read).error, ENOENT);
    EXPECT_EQ(nowhere.RootError(), ENOENT);
    EXPECT_EQ(nowhere.RootFd(), -1);
}

TEST_F(PosixFileSystemTest, OpensDescriptorsAsItOpensFiles)
{
    scratch.Write("SONGS.ZIP", "PK");
    fs::create_directory(scratch.Path() / "SUB");
    ASSERT_EQ(::mkfifo((scratch.Path() / "FIFO").c_str(), 0600), 0);
    const OpenedFd archive = files.OpenDescriptor("SONGS.ZIP", OpenMode::Read);
    ASSERT_TRUE(archive.fd.IsOpen());
    char bytes[2] = {};
    EXPECT_EQ(::read(archive.fd.Get(), bytes, sizeof bytes), 2);
    EXPECT_FALSE(archive.not_regular);
    for (const char* other : {"SUB", "FIFO"}) {
        SCOPED_TRACE(other);
        const OpenedFd refused = files.OpenDescriptor(other, OpenMode::Read);
        EXPECT_FALSE(refused.fd.IsOpen());
        EXPECT_TRUE(refused.not_regular);
        EXPECT_EQ(refused.error, files.Open(other, OpenMode::Read).error);
    }
    const OpenedFd missing = files.OpenDescriptor("MISSING", OpenMode::Read);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(missing.not_regular);
}

TEST_F(PosixFileSystemTest, ListsEntriesWithWhatTheyLeadTo)
{
    scratch.Write("FILE", "x");
    fs::create_directory(scratch.Path() / "SUB");
    fs::create_symlink("FILE", scratch.Path() / "TOFILE");
    fs::create_symlink("SUB", scratch.Path() / "TODIR");
    fs::create_symlink("NONE", scratch.Path() / "DANGLING");
    ListResult listing = files.List("");
    ASSERT_EQ(listing.error, 0);
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    const std::vector<DirectoryEntry> expected = {
        {"DANGLING", EntryKind::Missing, true},   {"FILE", EntryKind::RegularFile, false},
        {"SUB", EntryKind::Directory, false},     {"TODIR", EntryKind::Directory, true},
        {"TOFILE", EntryKind::RegularFile, true},
    };
    EXPECT_EQ(listing.entries, expected);
}

TEST_F(PosixFileSystemTest, ReadsNamesAloneAndAsksOneEntryWhatItIs)
{
    scratch.Write("FILE", "x");
    fs::create_directory(scratch.Path() / "SUB");
    scratch.Write("SUB/INNER", "y");
    fs::create_symlink("FILE", scratch.Path() / "TOFILE");
    fs::create_symlink("NONE", scratch.Path() / "DANGLING");
    std::vector<std::string> names;
    ASSERT_EQ(files.ReadNames("", [&](std::string_view name) { names.emplace_back(name); }), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DANGLING", "FILE", "SUB", "TOFILE"}));
    names.clear();
    ASSERT_EQ(files.ReadNames("SUB", [&](std::string_view name) { names.emplace_back(name); }), 0);
    EXPECT_EQ(names, std::vector<std::string>{"INNER"});
    EXPECT_EQ(files.ReadNames("NONE", [](std::string_view) {}), ENOENT);
    EXPECT_EQ(files.ReadNames("FILE", [](std::string_view) {}), ENOTDIR);

    const auto status = [&](std::string_view path) {
        const StatusResult result = files.EntryStatus(path);
        return std::tuple(result.kind, result.symbolic_link, result.error);
    };
    EXPECT_EQ(status("FILE"), std::tuple(EntryKind::RegularFile, false, 0));
    EXPECT_EQ(status("SUB"), std::tuple(EntryKind::Directory, false, 0));
    EXPECT_EQ(status("SUB/INNER"), std::tuple(EntryKind::RegularFile, false, 0));
    EXPECT_EQ(status("TOFILE"), std::tuple(EntryKind::RegularFile, true, 0));
    EXPECT_EQ(status("DANGLING"), std::tuple(EntryKind::Missing, true, 0));
    EXPECT_EQ(status("NONE"), std::tuple(EntryKind::Missing, false, ENOENT));
    EXPECT_EQ(status("FILE/X"), std::tuple(EntryKind::Missing, false, ENOTDIR));
}

TEST_F(PosixFileSystemTest, NeverWritesOrDeletesThroughALink)
{
    fs::create_directory(scratch.Path() / "ELSEWHERE");
    scratch.Write("ELSEWHERE/TARGET", "precious");
    fs::create_symlink("ELSEWHERE/TARGET", scratch.Path() / "LINK");
    fs::create_symlink("ELSEWHERE/NEW", scratch.Path() / "DANGLING");
    EXPECT_EQ(files.Open("LINK", OpenMode::Write).error, ELOOP);
    EXPECT_EQ(files.Create("DANGLING"), EEXIST);
    EXPECT_FALSE(fs::exists(scratch.Path() / "ELSEWHERE/NEW"));

    Channels channels(files);
    EXPECT_THROW(channels.OpenChannel(2, "LINK", ChannelMode::Output), Failure);
    EXPECT_THROW(channels.OpenChannel(2, "dangling", ChannelMode::Output), Failure);
    channels.OpenChannel(1, "link", ChannelMode::Input); // reading follows the link
    EXPECT_EQ(channels.ReadItem(1), "precious");
    channels.CloseChannel(1);
    EXPECT_THROW(channels.DeleteFiles("*"), Failure); // a link is never selected
    EXPECT_TRUE(fs::is_symlink(scratch.Path() / "LINK"));
    EXPECT_TRUE(fs::is_symlink(scratch.Path() / "DANGLING"));
    EXPECT_EQ(scratch.Read("ELSEWHERE/TARGET"), "precious");
}

TEST_F(PosixFileSystemTest, ChannelsFindFilesByAliasAndCreateTheNameGiven)
{
    scratch.Write("player.lst", "\"OLD     \"\r\n");
    Channels channels(files);
    channels.OpenChannel(2, "PLAYER.LST", ChannelMode::Output);
    channels.WriteLine(2, "\"JAZZ    \"");
    channels.CloseChannel(2);
    channels.OpenChannel(2, "ZEBL", ChannelMode::Output);
    channels.CloseChannel(2);
    EXPECT_EQ(scratch.Read("player.lst"), "\"JAZZ    \"\r\n");
    EXPECT_FALSE(fs::exists(scratch.Path() / "PLAYER.LST"));
    EXPECT_TRUE(fs::exists(scratch.Path() / "ZEBL"));
    EXPECT_TRUE(channels.FileExists("zebl"));
    channels.DeleteFiles("ZEBL");
    EXPECT_FALSE(channels.FileExists("ZEBL"));
}

} // namespace
