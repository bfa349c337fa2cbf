// tests/host/channels_test.cpp: reading items, writing lines, the checks of OpenChannel and
// the deletion of files, over the in-memory file system.
#include "host/channels.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "common/error_code.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/support/failure_code.h"

void PrintTo(ErrorCode code, std::ostream* out)
{
    *out << "code " << static_cast<int>(code);
}

namespace {

using namespace std::string_literals;

constexpr Integer In = 5;
constexpr Integer Out = 2;

class ChannelsTest : public ::testing::Test {
protected:
    // Reads as the jukebox does, an item and then the test for the end, until the test gives
    // true. A failed read shows as "!" and its code.
    std::vector<std::string> ReadAll(const std::string& bytes)
    {
        files.Add("LISTING", bytes);
        channels.OpenChannel(In, "LISTING", ChannelMode::Input);
        std::vector<std::string> items;
        do {
            try {
                items.push_back(channels.ReadItem(In));
            } catch (const Failure& failure) {
                items.push_back("!" + std::to_string(static_cast<int>(failure.code)));
            }
        } while (!channels.AtEnd(In) && items.size() < 100);
        channels.CloseChannel(In);
        return items;
    }

    FakeFileSystem files;
    Channels channels{files};
};

struct ItemCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> items; // read until the end test first gives true
};

const ItemCase ItemCases[] = {
    {"a directory listing line gives two items at its thousands comma",
     "JAZZ     ZIP    12,345 03-04-95  10:20a\r\n",
     {"JAZZ     ZIP    12", "345 03-04-95  10:20a"}},
    {"a header line loses its leading blank",
     " Volume in drive C is SONGS\r\n",
     {"Volume in drive C is SONGS"}},
    {"an empty line is an empty item", "\r\nA\r\n", {"", "A"}},
    {"catalogue lines keep their padding",
     "\"JAZZ    \"\r\n\"BLUES   \"\r\n\"ROCKNROL\"\r\n",
     {"JAZZ    ", "BLUES   ", "ROCKNROL"}},
    {"the last line ends the reading", "A\r\nB\r\n", {"A", "B"}},
    {"a last line without CR LF", "A\r\nB", {"A", "B"}},
    {"a Ctrl-Z after the last line", "A\r\nB\r\n\x1a", {"A", "B"}},
    {"a Ctrl-Z right after the last item", "A\r\nB\x1a", {"A", "B"}},
    {"an empty last line", "A\r\n\r\n", {"A", ""}},
    {"a blank after the last line fails with 62", "A\r\n ", {"A", "!62"}},
    {"nothing after a Ctrl-Z is delivered",
     "A\r\n\x1a"
     "B\r\n",
     {"A"}},
    {"n commas give n + 1 items", "A,B,C\r\n", {"A", "B", "C"}},
    {"a comma before the CR gives an empty last item", "A,B,\r\nC\r\n", {"A", "B", "", "C"}},
    {"a lone comma", ",\r\n", {"", ""}},
    {"lines ended by LF alone are joined", "A\nB\n", {"AB"}},
    {"a CR right after a dropped LF is dropped too", "A\n\rB\r\nC", {"AB", "C"}},
    {"a CR without LF ends the item", "A\rB\r\n", {"A", "B"}},
    {"a quoted item without its closing quote runs to the end", "\"AB\r\nCD,E", {"AB\r\nCD,E"}},
    {"what follows a quoted item begins the next one", "\"AB\"  CD,E\r\n", {"AB", "CD", "E"}},
    {"commas and blanks inside quotes", "\"A, B \",C\r\n", {"A, B ", "C"}},
    {"a quoted item ended by CR alone", "\"A\"\rB\r\n", {"A", "B"}},
    {"a leading tab goes, a trailing tab stays, trailing blanks go", "\tA\t  \r\n", {"A\t"}},
    {"a double quote inside an unquoted item", "A\"B\r\n", {"A\"B"}},
    {"a tab before a quote makes a quoted item of the raw text", "\t\"A,B\"\r\n", {"A", "B\""}},
    {"NUL bytes are dropped inside items", "A\0B\r\n\"C\0D\"\r\n"s, {"AB", "CD"}},
    {"a NUL between items begins an empty one", "\"A\"\0\r\nB"s, {"A", "", "B"}},
    {"a Ctrl-Z inside an item ends it",
     "AB\x1a"
     "CD",
     {"AB"}},
    {"a Ctrl-Z inside a quoted item ends it",
     "\"AB\x1a"
     "CD\"",
     {"AB"}},
    {"blanks alone on a line give an empty item", "   \r\nA", {"", "A"}},
    {"bytes of 128 and above are ordinary", "\xb0\xb1\xdb\r\n", {"\xb0\xb1\xdb"}},
};

TEST_F(ChannelsTest, ReadsItemsAndTellsTheEndAsTheJukeboxLoopsSee)
{
    for (const auto& test_case : ItemCases) {
        SCOPED_TRACE(test_case.what);
        EXPECT_EQ(ReadAll(test_case.bytes), test_case.items);
    }
}

TEST_F(ChannelsTest, AnEmptyFileIsAtItsEndAtOnce)
{
    files.Add("EMPTY", "");
    channels.OpenChannel(In, "EMPTY", ChannelMode::Input);
    EXPECT_TRUE(channels.AtEnd(In));
    EXPECT_EQ(CodeOf([&] { channels.ReadItem(In); }), ErrorCode::InputPastEnd);
    EXPECT_TRUE(channels.AtEnd(In));
}

TEST_F(ChannelsTest, TheEndTestConsumesNothing)
{
    files.Add("F", "AB,C");
    channels.OpenChannel(In, "F", ChannelMode::Input);
    EXPECT_FALSE(channels.AtEnd(In));
    EXPECT_FALSE(channels.AtEnd(In));
    EXPECT_EQ(channels.ReadItem(In), "AB");
    EXPECT_FALSE(channels.AtEnd(In));
    EXPECT_EQ(channels.ReadItem(In), "C");
    EXPECT_TRUE(channels.AtEnd(In));
}

TEST_F(ChannelsTest, AnExhaustedChannelStaysExhaustedWhenTheFileGrows)
{
    files.Add("F", "A\r\n");
    channels.OpenChannel(In, "F", ChannelMode::Input);
    EXPECT_EQ(channels.ReadItem(In), "A");
    EXPECT_TRUE(channels.AtEnd(In));
    files.Append("F", "B\r\n");
    EXPECT_TRUE(channels.AtEnd(In));
    EXPECT_EQ(CodeOf([&] { channels.ReadItem(In); }), ErrorCode::InputPastEnd);
    channels.CloseChannel(In);
    channels.OpenChannel(In, "F", ChannelMode::Input);
    EXPECT_EQ(channels.ReadItem(In), "A");
    EXPECT_EQ(channels.ReadItem(In), "B");
}

TEST_F(ChannelsTest, AnItemLongerThanATextCanHoldFailsWith14)
{
    files.Add("F", std::string(MaxTextLength + 10, 'A'));
    channels.OpenChannel(In, "F", ChannelMode::Input);
    EXPECT_EQ(CodeOf([&] { channels.ReadItem(In); }), ErrorCode::OutOfStringSpace);

    std::string quoted(MaxTextLength + 2, 'B');
    quoted.front() = quoted.back() = '"';
    files.Add("G", quoted);
    channels.OpenChannel(In + 1, "G", ChannelMode::Input);
    EXPECT_EQ(channels.ReadItem(In + 1).size(), MaxTextLength);
}

TEST_F(ChannelsTest, AsksTheHostForDataAtMostOncePer512Bytes)
{
    std::string listing;
    while (listing.size() < 5000)
        listing += "JAZZ     ZIP    12,345 03-04-95  10:20a\r\n";
    ReadAll(listing);
    EXPECT_LE(files.ReadCalls(), (listing.size() + 511) / 512 + 1);
    EXPECT_EQ(files.OpenFiles(), 0u);
}

TEST_F(ChannelsTest, TheCatalogueRoundTripsThroughItsFile)
{
    const std::vector<std::string> names = {"JAZZ    ", "GREENS~1", "A       "};
    channels.OpenChannel(Out, "PLAYER.LST", ChannelMode::Output);
    for (const auto& name : names)
        channels.WriteLine(Out, "\"" + name + "\"");
    channels.CloseChannel(Out);
    EXPECT_EQ(files.Contents("PLAYER.LST"), "\"JAZZ    \"\r\n\"GREENS~1\"\r\n\"A       \"\r\n");

    channels.OpenChannel(4, "PLAYER.LST", ChannelMode::Input);
    std::vector<std::string> read;
    do
        read.push_back(channels.ReadItem(4));
    while (!channels.AtEnd(4) && read.size() < 10);
    EXPECT_EQ(read, names);
}

TEST_F(ChannelsTest, WritesLinesWithCrLfAndNothingElse)
{
    channels.OpenChannel(Out, "OUT", ChannelMode::Output);
    channels.WriteLine(Out, "");
    channels.WriteLine(Out, "A,B\tC");
    channels.CloseChannel(Out);
    EXPECT_EQ(files.Contents("OUT"), "\r\nA,B\tC\r\n");
}

TEST_F(ChannelsTest, AnExistingFileKeepsItsBytesUntilTheFirstWriteOut)
{
    files.Add("OLD", std::string(2000, 'x'));
    channels.OpenChannel(Out, "OLD", ChannelMode::Output);
    channels.WriteLine(Out, std::string(510, 'n')); // 512 bytes: the buffer is full, not written
    EXPECT_EQ(files.Contents("OLD"), std::string(2000, 'x'));
    EXPECT_EQ(files.WriteCalls(), 0u);
    channels.WriteLine(Out, "");
    EXPECT_EQ(files.Contents("OLD"), std::string(510, 'n') + "\r\n");
    EXPECT_EQ(files.WriteCalls(), 1u);
    channels.CloseChannel(Out);
    EXPECT_EQ(files.Contents("OLD"), std::string(510, 'n') + "\r\n\r\n");
    EXPECT_EQ(files.OpenFiles(), 0u);
}

TEST_F(ChannelsTest, OpeningForOutputAndClosingLeavesAnEmptyFile)
{
    files.Add("OLD", "old bytes");
    channels.OpenChannel(Out, "OLD", ChannelMode::Output);
    channels.OpenChannel(Out + 1, "NEW", ChannelMode::Output);
    channels.CloseAllChannels();
    EXPECT_EQ(files.Contents("OLD"), "");
    EXPECT_EQ(files.Contents("NEW"), "");
    EXPECT_EQ(files.OpenFiles(), 0u);
}

TEST_F(ChannelsTest, FindsFilesByAliasOrRealNameAndCreatesTheNameGiven)
{
    files.Add("player.lst", "\"OLD     \"\r\n");
    files.Add("greensleeves.cmf", "song");
    channels.OpenChannel(Out, "PLAYER.LST", ChannelMode::Output);
    channels.WriteLine(Out, "NEW");
    channels.CloseChannel(Out);
    EXPECT_EQ(files.Contents("player.lst"), "NEW\r\n");

    channels.OpenChannel(In, "GREENS~1.CMF", ChannelMode::Input);
    EXPECT_EQ(channels.ReadItem(In), "song");
    channels.OpenChannel(In + 1, "GreenSleeves.CMF", ChannelMode::Input);
    EXPECT_EQ(channels.ReadItem(In + 1), "song");

    channels.OpenChannel(Out, "ZEBL", ChannelMode::Output);
    channels.CloseChannel(Out);
    EXPECT_EQ(files.Names(), (std::vector<std::string>{"player.lst", "greensleeves.cmf", "ZEBL"}));

    EXPECT_TRUE(channels.FileExists("PLAYER.LST"));
    EXPECT_TRUE(channels.FileExists("player.LST"));
    EXPECT_TRUE(channels.FileExists("greens~1.cmf"));
    EXPECT_TRUE(channels.FileExists("greensleeves.cmf"));
    EXPECT_TRUE(channels.FileExists("C:ZEBL"));
    EXPECT_FALSE(channels.FileExists("D:ZEBL"));
    EXPECT_FALSE(channels.FileExists("DSKFILES"));
    EXPECT_FALSE(channels.FileExists(""));
    EXPECT_FALSE(channels.FileExists("A,B"));
    files.AddDirectory("SONGS");
    EXPECT_FALSE(channels.FileExists("SONGS"));
}

// FileExists asks for a file to read or play; NameInUse for anything that a new file of that
// name would meet.
TEST_F(ChannelsTest, NameInUseFindsEveryKindOfEntryWhereFileExistsFindsOnlyFiles)
{
    files.Add("player.lst", "");
    files.AddDirectory("ZEBL");
    files.AddLink("DskFiles", "GONE");
    files.Add("SONG.CMF", "song");
    files.AddLink("JAZZ.CMF", "SONG.CMF");
    const struct {
        const char* name;
        bool in_use;
        bool file;
    } cases[] = {
        {"PLAYER.LST", true, true},
        {"zebl", true, false},
        {"DSKFILES", true, false},
        {"JAZZ.CMF", true, true},
        {"BLUES.CMF", false, false},
        // A name that cannot be checked is never taken as free.
        {"", true, false},
        {"A,B", true, false},
        {"D:ZEBL", true, false},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        EXPECT_EQ(channels.NameInUse(test_case.name), test_case.in_use);
        EXPECT_EQ(channels.FileExists(test_case.name), test_case.file);
    }
}

// A directory that cannot be listed says nothing about a name: it is answered "in use".
TEST_F(ChannelsTest, NameInUseFailsClosedWhenTheDirectoryCannotBeListed)
{
    for (const int error : {EACCES, EIO, ENOMEM}) {
        SCOPED_TRACE(error);
        files.RefuseList("", error);
        EXPECT_TRUE(channels.NameInUse("BLUES.CMF"));
        EXPECT_TRUE(channels.NameInUse("MUSIC\\BLUES.CMF"));
    }
    files.RefuseList("", 0);
    EXPECT_FALSE(channels.NameInUse("BLUES.CMF"));
}

TEST_F(ChannelsTest, TheSameFileOpensForInputOnSeveralChannelsButForOutputOnlyAlone)
{
    files.Add("player.lst", "A\r\n");
    channels.OpenChannel(1, "PLAYER.LST", ChannelMode::Input);
    channels.OpenChannel(4, "player.lst", ChannelMode::Input);
    EXPECT_EQ(channels.ReadItem(1), "A");
    EXPECT_EQ(channels.ReadItem(4), "A");
    EXPECT_EQ(CodeOf([&] { channels.OpenChannel(Out, "Player.Lst", ChannelMode::Output); }),
              ErrorCode::FileAlreadyOpen);
    channels.CloseChannel(1);
    channels.CloseChannel(4);

    channels.OpenChannel(Out, "PLAYER.LST", ChannelMode::Output);
    EXPECT_EQ(CodeOf([&] { channels.OpenChannel(3, "PLAYER.LST", ChannelMode::Output); }),
              ErrorCode::FileAlreadyOpen);
    // Input beside an output is fine; it sees the old bytes until the first write-out.
    channels.OpenChannel(4, "PLAYER.LST", ChannelMode::Input);
    EXPECT_EQ(channels.ReadItem(4), "A");
    // A bound number fails with 55 even for another file, and stays bound to its own.
    EXPECT_EQ(CodeOf([&] { channels.OpenChannel(Out, "OTHER", ChannelMode::Output); }),
              ErrorCode::FileAlreadyOpen);
    EXPECT_FALSE(files.Has("OTHER"));
    channels.WriteLine(Out, "B");
    channels.CloseAllChannels();
    EXPECT_EQ(files.Contents("player.lst"), "B\r\n");
}

TEST_F(ChannelsTest, OpenChannelChecksTheNameFirstThenTheNumber)
{
    files.Add("F", "");
    const std::tuple<Integer, std::string, std::optional<ErrorCode>> cases[] = {
        {1, "", ErrorCode::BadFileNameOrNumber},
        {1, "C:", ErrorCode::BadFileNameOrNumber},
        {0, "F", ErrorCode::BadFileNameOrNumber},
        {256, "F", ErrorCode::BadFileNameOrNumber},
        {-1, "F", ErrorCode::BadFileNameOrNumber},
        {0, "A,B", ErrorCode::BadFileName},
        {1, "A,B", ErrorCode::BadFileName},
        {1, "A+B", ErrorCode::BadFileName},
        {1, "A\"B", ErrorCode::BadFileName},
        {1, "A;B", ErrorCode::BadFileName},
        {1, "A<B", ErrorCode::BadFileName},
        {1, "A=B", ErrorCode::BadFileName},
        {1, "A>B", ErrorCode::BadFileName},
        {1, "A[B]", ErrorCode::BadFileName},
        {1, "A|B", ErrorCode::BadFileName},
        {1,
         "A\x01"
         "B",
         ErrorCode::BadFileName},
        {1, "A\tB", ErrorCode::BadFileName},
        {1, "AB:C", ErrorCode::BadFileName},
        {1, "C:A:B", ErrorCode::BadFileName},
        {1, "A.B.C", ErrorCode::BadFileName},
        {1, "DIR.X.Y/F", ErrorCode::BadFileName},
        {1, "*.LST", ErrorCode::BadFileName},
        {1, "F?", ErrorCode::BadFileName},
        {1, "D:F", ErrorCode::DeviceUnavailable},
        {0, "a:F", ErrorCode::DeviceUnavailable},
        {1, "C:F", std::nullopt},
        {255, "c:f", std::nullopt},
    };
    for (const auto& [number, name, code] : cases) {
        SCOPED_TRACE(name + " on " + std::to_string(number));
        const Integer channel = number;
        const std::string& file_name = name;
        EXPECT_EQ(CodeOf([&] { channels.OpenChannel(channel, file_name, ChannelMode::Input); }),
                  code);
        channels.CloseAllChannels();
    }
}

struct RefusalCase {
    ChannelMode mode;
    bool exists;
    bool at_create; // the refusal comes when the file is created, not opened
    int error;
    ErrorCode code;
};

constexpr RefusalCase RefusalCases[] = {
    {ChannelMode::Input, true, false, EACCES, ErrorCode::PathFileAccessError},
    {ChannelMode::Input, true, false, EAGAIN, ErrorCode::PermissionDenied},
    {ChannelMode::Input, true, false, EMFILE, ErrorCode::FileNotFound},
    {ChannelMode::Input, true, false, EIO, ErrorCode::DeviceIoError},
    {ChannelMode::Input, true, false, ENOMEM, ErrorCode::OutOfMemory},
    {ChannelMode::Output, true, false, EACCES, ErrorCode::PathFileAccessError},
    {ChannelMode::Output, true, false, EPERM, ErrorCode::PathFileAccessError},
    {ChannelMode::Output, true, false, EWOULDBLOCK, ErrorCode::PermissionDenied},
    {ChannelMode::Output, true, false, EROFS, ErrorCode::PermissionDenied},
    {ChannelMode::Output, true, false, EMFILE, ErrorCode::TooManyFiles},
    {ChannelMode::Output, true, false, ENFILE, ErrorCode::TooManyFiles},
    {ChannelMode::Output, false, true, ENOSPC, ErrorCode::TooManyFiles},
    {ChannelMode::Output, false, true, EACCES, ErrorCode::PathFileAccessError},
    {ChannelMode::Output, false, true, ENOENT, ErrorCode::FileNotFound},
};

TEST_F(ChannelsTest, SortsTheHostsRefusalsIntoCodes)
{
    for (const auto& test_case : RefusalCases) {
        SCOPED_TRACE(std::to_string(test_case.error) +
                     (test_case.mode == ChannelMode::Input ? " in" : " out"));
        FakeFileSystem refusing;
        Channels refused{refusing};
        if (test_case.exists) refusing.Add("F", "old");
        if (test_case.at_create)
            refusing.RefuseCreate("F", test_case.error);
        else
            refusing.RefuseOpen("F", test_case.error);
        EXPECT_EQ(CodeOf([&] { refused.OpenChannel(1, "F", test_case.mode); }), test_case.code);
        EXPECT_EQ(refusing.OpenFiles(), 0u);
        EXPECT_EQ(refusing.Contents("F"),
                  test_case.exists ? std::optional<std::string>("old") : std::nullopt);
        // The number stays free.
        EXPECT_EQ(CodeOf([&] { refused.AtEnd(1); }), ErrorCode::BadFileNameOrNumber);
    }
}

TEST_F(ChannelsTest, MissingFilesAndDirectories)
{
    EXPECT_EQ(CodeOf([&] { channels.OpenChannel(In, "ZEBL", ChannelMode::Input); }),
              ErrorCode::FileNotFound);
    EXPECT_EQ(CodeOf([&] { channels.OpenChannel(In, "NODIR\\ZEBL", ChannelMode::Input); }),
              ErrorCode::PathNotFound);
    EXPECT_EQ(CodeOf([&] { channels.OpenChannel(Out, "NODIR/ZEBL", ChannelMode::Output); }),
              ErrorCode::PathNotFound);
    files.AddDirectory("SONGS");
    EXPECT_EQ(CodeOf([&] { channels.OpenChannel(In, "songs", ChannelMode::Input); }),
              ErrorCode::PathFileAccessError);
    EXPECT_EQ(CodeOf([&] { channels.OpenChannel(Out, "SONGS", ChannelMode::Output); }),
              ErrorCode::PathFileAccessError);
    channels.OpenChannel(Out, "SONGS\\LIST", ChannelMode::Output);
    channels.WriteLine(Out, "X");
    channels.CloseChannel(Out);
    EXPECT_EQ(files.Contents("SONGS/LIST"), "X\r\n");
}

TEST_F(ChannelsTest, EachOperationChecksItsChannel)
{
    files.Add("F", "A");
    channels.OpenChannel(In, "F", ChannelMode::Input);
    channels.OpenChannel(Out, "G", ChannelMode::Output);
    const std::pair<std::function<void()>, ErrorCode> cases[] = {
        {[&] { channels.ReadItem(0); }, ErrorCode::BadFileNameOrNumber},
        {[&] { channels.ReadItem(256); }, ErrorCode::BadFileNameOrNumber},
        {[&] { channels.ReadItem(7); }, ErrorCode::BadFileNameOrNumber},
        {[&] { channels.ReadItem(Out); }, ErrorCode::InputPastEnd},
        {[&] { channels.AtEnd(7); }, ErrorCode::BadFileNameOrNumber},
        {[&] { channels.AtEnd(-3); }, ErrorCode::BadFileNameOrNumber},
        {[&] { channels.AtEnd(Out); }, ErrorCode::BadFileMode},
        {[&] { channels.WriteLine(7, "X"); }, ErrorCode::BadFileNameOrNumber},
        {[&] { channels.WriteLine(300, "X"); }, ErrorCode::BadFileNameOrNumber},
        {[&] { channels.WriteLine(In, "X"); }, ErrorCode::BadFileMode},
    };
    for (const auto& [action, code] : cases)
        EXPECT_EQ(CodeOf(action), code);
    EXPECT_EQ(CodeOf([&] { channels.CloseChannel(7); }), std::nullopt);
    EXPECT_EQ(CodeOf([&] { channels.CloseChannel(0); }), std::nullopt);
    EXPECT_EQ(channels.ReadItem(In), "A"); // the failures left both channels as they were
    channels.WriteLine(Out, "B");
    channels.CloseAllChannels();
    EXPECT_EQ(files.Contents("G"), "B\r\n");
}

TEST_F(ChannelsTest, AFullDiskFreesTheChannelAndKeepsWhatWasWritten)
{
    files.DiskFullAfter(100);
    channels.OpenChannel(Out, "PLAYER.LST", ChannelMode::Output);
    EXPECT_EQ(CodeOf([&] { channels.WriteLine(Out, std::string(600, 'A')); }), ErrorCode::DiskFull);
    EXPECT_EQ(files.Contents("PLAYER.LST"), std::string(100, 'A'));
    EXPECT_EQ(files.OpenFiles(), 0u);
    EXPECT_EQ(CodeOf([&] { channels.WriteLine(Out, "B"); }), ErrorCode::BadFileNameOrNumber);
    EXPECT_EQ(CodeOf([&] { channels.AtEnd(Out); }), ErrorCode::BadFileNameOrNumber);
    EXPECT_EQ(CodeOf([&] { channels.ReadItem(Out); }), ErrorCode::BadFileNameOrNumber);
    EXPECT_EQ(CodeOf([&] { channels.CloseChannel(Out); }), std::nullopt);
    EXPECT_EQ(files.Contents("PLAYER.LST"), std::string(100, 'A'));

    files.DiskFullAfter(3);
    channels.OpenChannel(Out, "SMALL", ChannelMode::Output);
    channels.WriteLine(Out, "ABCDEF");
    EXPECT_EQ(CodeOf([&] { channels.CloseChannel(Out); }), ErrorCode::DiskFull);
    EXPECT_EQ(files.Contents("SMALL"), "ABC");
    EXPECT_EQ(files.OpenFiles(), 0u);
    channels.OpenChannel(Out, "OTHER", ChannelMode::Output); // the number is free again
}

TEST_F(ChannelsTest, OtherRefusedWritesAndReads)
{
    files.Add("F", "A,B");
    files.FailReads("F", EIO);
    channels.OpenChannel(In, "F", ChannelMode::Input);
    EXPECT_EQ(CodeOf([&] { channels.ReadItem(In); }), ErrorCode::DeviceIoError);
    EXPECT_EQ(CodeOf([&] { channels.AtEnd(In); }), ErrorCode::DeviceIoError);
    files.FailReads("F", EAGAIN);
    EXPECT_EQ(CodeOf([&] { channels.ReadItem(In); }), ErrorCode::PermissionDenied);
    files.FailReads("F", 0);
    EXPECT_EQ(channels.ReadItem(In), "A"); // still bound, nothing lost
    channels.CloseChannel(In);

    // A hardware failure keeps the channel bound, so that the caller can try again.
    channels.OpenChannel(Out, "F", ChannelMode::Output);
    channels.WriteLine(Out, "NEW");
    files.FailWrites("F", EIO);
    EXPECT_EQ(CodeOf([&] { channels.CloseChannel(Out); }), ErrorCode::DeviceIoError);
    EXPECT_EQ(files.OpenFiles(), 1u);
    files.FailWrites("F", 0);
    channels.CloseChannel(Out);
    EXPECT_EQ(files.Contents("F"), "NEW\r\n");

    // Any other refusal at closing frees the channel all the same.
    channels.OpenChannel(Out, "F", ChannelMode::Output);
    channels.WriteLine(Out, "LOST");
    files.FailWrites("F", EACCES);
    EXPECT_EQ(CodeOf([&] { channels.CloseChannel(Out); }), ErrorCode::PathFileAccessError);
    EXPECT_EQ(files.OpenFiles(), 0u);
    files.FailWrites("F", 0);
    channels.OpenChannel(Out, "G", ChannelMode::Output);
    files.FailClose("G", EIO);
    EXPECT_EQ(CodeOf([&] { channels.CloseChannel(Out); }), ErrorCode::DeviceIoError);
    EXPECT_EQ(CodeOf([&] { channels.WriteLine(Out, "X"); }), ErrorCode::BadFileNameOrNumber);
}

TEST_F(ChannelsTest, DeletesMatchingOrdinaryFiles)
{
    for (const char* name :
         {"ZEBL", "a.lst", "B.LST", "greensleeves.lst", ".hidden.lst", "KEEP.CMF"})
        files.Add(name, "x");
    files.AddDirectory("DIR.LST");
    channels.DeleteFiles("*.lst");
    EXPECT_EQ(files.Names(),
              (std::vector<std::string>{"ZEBL", ".hidden.lst", "KEEP.CMF", "DIR.LST"}));
    channels.DeleteFiles("zebl");
    EXPECT_FALSE(files.Has("ZEBL"));
    EXPECT_EQ(CodeOf([&] { channels.DeleteFiles("ZEBL"); }), ErrorCode::FileNotFound);
    EXPECT_EQ(CodeOf([&] { channels.DeleteFiles("DIR.LST"); }), ErrorCode::FileNotFound);
    EXPECT_EQ(CodeOf([&] { channels.DeleteFiles("*.ZIP"); }), ErrorCode::FileNotFound);
    EXPECT_EQ(CodeOf([&] { channels.DeleteFiles(""); }), ErrorCode::FileNotFound);
    EXPECT_EQ(CodeOf([&] { channels.DeleteFiles("A,B"); }), ErrorCode::BadFileName);
    EXPECT_EQ(CodeOf([&] { channels.DeleteFiles("*/KEEP.CMF"); }), ErrorCode::BadFileName);
    EXPECT_EQ(CodeOf([&] { channels.DeleteFiles("E:KEEP.CMF"); }), ErrorCode::DeviceUnavailable);
    files.Add("Song Title.cmf", "x");
    channels.DeleteFiles("song title.CMF"); // by real name, any case
    channels.DeleteFiles("C:K?EP.*");
    EXPECT_EQ(files.Names(), (std::vector<std::string>{".hidden.lst", "DIR.LST"}));
}

TEST_F(ChannelsTest, DeletionStopsAtAFileOpenOnAChannel)
{
    for (const char* name : {"A.TXT", "b.txt", "C.TXT"})
        files.Add(name, "x");
    channels.OpenChannel(In, "B.TXT", ChannelMode::Input);
    EXPECT_EQ(CodeOf([&] { channels.DeleteFiles("*.TXT"); }), ErrorCode::FileAlreadyOpen);
    EXPECT_EQ(files.Names(), (std::vector<std::string>{"b.txt", "C.TXT"}));
    EXPECT_EQ(CodeOf([&] { channels.DeleteFiles("b.TXT"); }), ErrorCode::FileAlreadyOpen);
    channels.CloseChannel(In);
    channels.DeleteFiles("*.*");
    EXPECT_TRUE(files.Names().empty());
}

TEST_F(ChannelsTest, ARefusedDeletionFailsByItsReason)
{
    const std::pair<int, ErrorCode> cases[] = {
        {EACCES, ErrorCode::PathFileAccessError}, {EPERM, ErrorCode::PathFileAccessError},
        {EIO, ErrorCode::DeviceIoError},          {ENOENT, ErrorCode::FileNotFound},
        {EROFS, ErrorCode::PermissionDenied},
    };
    for (const auto& [error, code] : cases) {
        files.Add("READONLY.TXT", "x");
        files.RefuseRemove("READONLY.TXT", error);
        EXPECT_EQ(CodeOf([&] { channels.DeleteFiles("READONLY.TXT"); }), code) << error;
        EXPECT_TRUE(files.Has("READONLY.TXT"));
    }
}

TEST_F(ChannelsTest, ALinkIsNeitherDeletedNorWrittenThrough)
{
    files.AddDirectory("ELSEWHERE");
    files.Add("ELSEWHERE/TARGET", "precious");
    files.AddLink("LINK.TXT", "ELSEWHERE/TARGET");
    files.AddLink("DANGLING", "ELSEWHERE/NONE");
    files.AddLink("TODIR", "ELSEWHERE");
    EXPECT_EQ(CodeOf([&] { channels.OpenChannel(Out, "LINK.TXT", ChannelMode::Output); }),
              ErrorCode::PathFileAccessError);
    EXPECT_EQ(CodeOf([&] { channels.OpenChannel(Out, "DANGLING", ChannelMode::Output); }),
              ErrorCode::PathFileAccessError);
    channels.OpenChannel(In, "link.txt", ChannelMode::Input);
    EXPECT_EQ(channels.ReadItem(In), "precious");
    channels.CloseChannel(In);
    EXPECT_EQ(CodeOf([&] { channels.DeleteFiles("*.*"); }), ErrorCode::FileNotFound);
    EXPECT_EQ(CodeOf([&] { channels.DeleteFiles("LINK.TXT"); }), ErrorCode::FileNotFound);
    EXPECT_EQ(CodeOf([&] { channels.DeleteFiles("DANGLING"); }), ErrorCode::FileNotFound);
    EXPECT_EQ(files.Names(),
              (std::vector<std::string>{"ELSEWHERE", "LINK.TXT", "DANGLING", "TODIR"}));
    EXPECT_EQ(files.Contents("ELSEWHERE/TARGET"), "precious");
}

} // namespace
