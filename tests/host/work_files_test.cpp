// tests/host/work_files_test.cpp: the run's own files, known by identity: taken from reports and
// from the jukebox's own channel, matched against what their names lead to, let go once erased,
// and told to the run's record.
#include "host/work_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/channels.h"
#include "tests/fakes/fake_exit_cleanup.h"
#include "tests/fakes/fake_file_system.h"

namespace {

// Reports whatever the test queues, as a command would have sent them: each report heard as it
// comes (Report), before the command names the file, and then collected.
class QueuedInbox final : public CreatedFileInbox {
public:
    explicit QueuedInbox(FakeFileSystem& files) : files_(files) {}
    void Queue(const std::string& name) { queued_.push_back(name); }
    // A report of a file not named yet, as the companions send it.
    void Report(const std::string& name, const FileStatus& status) { on_report_(name, status); }
    void OnReport(ReportHandler handler) override { on_report_ = std::move(handler); }
    void OnTemporaryName(std::function<void(std::string_view)> handler) override
    {
        on_temporary_name_ = std::move(handler);
    }
    void AnnounceTemporary(const std::string& name) { on_temporary_name_(name); }
    void Prepare(ProgramStart&, std::optional<FileIdentity>) override {}
    std::vector<CreatedFile> Collect() override
    {
        std::vector<CreatedFile> created;
        for (const std::string& name : queued_) {
            OpenResult opened = files_.Open(name, OpenMode::Read);
            if (const auto status = opened.file ? opened.file->Status() : std::nullopt)
                on_report_(name, *status);
            created.push_back({name, std::move(opened.file)});
        }
        queued_.clear();
        return created;
    }

private:
    FakeFileSystem& files_;
    ReportHandler on_report_;
    std::function<void(std::string_view)> on_temporary_name_;
    std::vector<std::string> queued_;
};

class RecordingJournal final : public WorkFileJournal {
public:
    void Expecting(std::string_view name) override
    {
        lines.push_back("expect " + std::string(name));
    }
    void Created(std::string_view name, const FileStatus& status, bool still_written) override
    {
        lines.push_back("file " + std::string(name) + " " + std::to_string(status.size) +
                        (still_written ? " writing" : ""));
    }
    void Gone(std::string_view name) override { lines.push_back("gone " + std::string(name)); }
    void ExpectingTemporary(std::string_view name) override
    {
        lines.push_back("temporary " + std::string(name));
    }
    void TemporaryGone(std::string_view name) override
    {
        lines.push_back("temporary gone " + std::string(name));
    }
    std::vector<std::string> lines;
};

struct WorkFilesTest : ::testing::Test {
    FakeFileSystem files;
    QueuedInbox inbox{files};
    RecordingJournal journal;
    FakeExitCleanup cleanup;
    WorkFiles work{files, cleanup, &inbox, &journal};
};

TEST_F(WorkFilesTest, KnowsAReportedFileByItsIdentityAndNotByItsName)
{
    work.Expect("SONG.CMF");
    files.Add("SONG.CMF", "extracted");
    inbox.Queue("SONG.CMF");
    work.CollectReports();
    ASSERT_TRUE(work.OwnFileUnder("SONG.CMF").has_value());
    EXPECT_EQ(cleanup.WatchedFiles(), std::vector<std::string>{"SONG.CMF"});
    EXPECT_EQ(work.OwnFileUnder("song.cmf"), work.OwnFileUnder("SONG.CMF")); // any case
    EXPECT_FALSE(work.OwnFileUnder("OTHER.CMF").has_value());

    // Another file under the same name is not the run's.
    files.Remove("SONG.CMF");
    files.Add("SONG.CMF", "saved meanwhile");
    EXPECT_FALSE(work.OwnFileUnder("SONG.CMF").has_value());
    work.Settle(); // the run's file has no name left: let go
    EXPECT_EQ(work.HeldCount(), 0u);
    EXPECT_TRUE(cleanup.WatchedFiles().empty());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"expect SONG.CMF", "file SONG.CMF 9 writing",
                                                       "file SONG.CMF 9", "gone SONG.CMF"}));
}

// A command's report comes before the file has its name: it is recorded and watched at once;
// a file that never got its name (the command died first, or found the name taken) is dropped
// from both once the command has ended.
TEST_F(WorkFilesTest, RecordsAReportedFileBeforeItsNameAndDropsOneNeverNamed)
{
    const FileStatus unnamed{{1, 77}, EntryKind::RegularFile, 0, 0, 0, 5, 5};
    inbox.Report("SONG.CMF", unnamed);
    EXPECT_EQ(journal.lines, std::vector<std::string>{"file SONG.CMF 0 writing"});
    EXPECT_EQ(cleanup.WatchedFiles(), std::vector<std::string>{"SONG.CMF"});
    work.CollectReports();
    EXPECT_EQ(journal.lines.back(), "gone SONG.CMF");
    EXPECT_TRUE(cleanup.WatchedFiles().empty());
    EXPECT_EQ(work.HeldCount(), 0u);
}

// A hidden name a command announced is recorded; a file its command left under it (killed
// before it renamed it) is removed once the command has ended, and the name let go of.
TEST_F(WorkFilesTest, RemovesWhatACommandLeftUnderAnAnnouncedName)
{
    files.SetBirthClock(1'000'000'000);
    files.Add(".pkunzip-older", "there before");
    inbox.AnnounceTemporary(".pkunzip-older");
    inbox.AnnounceTemporary(".pkunzip-made");
    files.SetBirthClock(TemporarySince() + 10'000'000'000);
    files.Add(".pkunzip-made", "half a song");
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"temporary .pkunzip-older", "temporary .pkunzip-made"}));
    work.CollectReports();
    EXPECT_FALSE(files.Has(".pkunzip-made"));
    EXPECT_EQ(files.Contents(".pkunzip-older"), "there before");
    EXPECT_EQ(journal.lines.back(), "temporary gone .pkunzip-made");
}

// The catalogue the jukebox writes itself is recorded before its name leads to it, then held.
TEST_F(WorkFilesTest, CreatesItsOwnFileKnownBeforeItIsNamed)
{
    EXPECT_EQ(work.CreateOwnFile("PLAYER.LST"), 0);
    EXPECT_EQ(journal.lines, std::vector<std::string>{"file PLAYER.LST 0 writing"});
    EXPECT_TRUE(work.OwnFileUnder("PLAYER.LST").has_value());
    files.Remove("PLAYER.LST");
    files.Add("PLAYER.LST", "the user's");
    EXPECT_EQ(work.CreateOwnFile("PLAYER.LST"), EEXIST); // never over what is there
    EXPECT_EQ(files.Contents("PLAYER.LST"), "the user's");
}

TEST_F(WorkFilesTest, TakesNoLinkNorDirectoryNorPathAndKeepsWhatIsStillNamed)
{
    files.Add("REAL.CMF", "r");
    files.AddLink("LINK.CMF", "REAL.CMF");
    files.AddDirectory("DIR");
    files.Add("DIR/IN.CMF", "i");
    for (const char* name : {"LINK.CMF", "DIR/IN.CMF"})
        inbox.Queue(name);
    work.CollectReports();
    EXPECT_EQ(work.HeldCount(), 0u);
    EXPECT_FALSE(work.OwnFileUnder("LINK.CMF").has_value());

    inbox.Queue("REAL.CMF");
    work.CollectReports();
    EXPECT_TRUE(work.OwnFileUnder("REAL.CMF").has_value());
    EXPECT_FALSE(work.OwnFileUnder("LINK.CMF").has_value()); // a link to it is not it
    work.Settle();
    EXPECT_EQ(work.HeldCount(), 1u);
}

TEST_F(WorkFilesTest, AdoptsTheCatalogueOnlyWhenItsChannelCreatedIt)
{
    Channels channels(files);
    files.Add("KEPT.LST", "the user's");
    channels.OpenChannel(2, "KEPT.LST", ChannelMode::Output);
    EXPECT_FALSE(channels.CreatedFileStatus(2).has_value());
    channels.OpenChannel(3, "PLAYER.LST", ChannelMode::Output);
    const auto created = channels.CreatedFileStatus(3);
    ASSERT_TRUE(created.has_value());
    work.Adopt("PLAYER.LST", *created);
    EXPECT_TRUE(work.OwnFileUnder("PLAYER.LST").has_value());

    // Written and closed: the record hears of the new size.
    channels.WriteLine(3, "\"JAZZ    \"");
    channels.CloseChannel(3);
    channels.CloseChannel(2);
    work.Refresh();
    EXPECT_EQ(journal.lines.back(), "file PLAYER.LST 12");
    EXPECT_NE(std::find(journal.lines.begin(), journal.lines.end(), "file PLAYER.LST 0 writing"),
              journal.lines.end());
}

TEST_F(WorkFilesTest, ErasesAllItsOwnFilesAndNothingElse)
{
    files.Add("ZEBL", "listing");
    files.Add("DSKFILES", "listing");
    inbox.Queue("ZEBL");
    inbox.Queue("DSKFILES");
    work.CollectReports();
    files.Remove("DSKFILES");
    files.Add("DSKFILES", "the user's own since");
    work.EraseAllNow();
    EXPECT_FALSE(files.Has("ZEBL"));
    EXPECT_EQ(files.Contents("DSKFILES"), "the user's own since");
    EXPECT_EQ(work.HeldCount(), 0u);
}

} // namespace
