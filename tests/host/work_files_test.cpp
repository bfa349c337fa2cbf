// tests/host/work_files_test.cpp: the run's own files, known by identity: taken from reports and
// from the jukebox's own channel, matched against what their names lead to, let go once erased,
// and told to the run's record.
#include "host/work_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/channels.h"
#include "tests/fakes/fake_exit_cleanup.h"
#include "tests/fakes/fake_file_system.h"

namespace {

// Reports whatever the test queues, as a command would have sent them.
class QueuedInbox final : public CreatedFileInbox {
public:
    explicit QueuedInbox(FakeFileSystem& files) : files_(files) {}
    void Queue(const std::string& name) { queued_.push_back(name); }
    void Prepare(ProgramStart&, std::optional<FileIdentity>) override {}
    std::vector<CreatedFile> Collect() override
    {
        std::vector<CreatedFile> created;
        for (const std::string& name : queued_)
            created.push_back({name, files_.Open(name, OpenMode::Read).file});
        queued_.clear();
        return created;
    }

private:
    FakeFileSystem& files_;
    std::vector<std::string> queued_;
};

class RecordingJournal final : public WorkFileJournal {
public:
    void Expecting(std::string_view name) override
    {
        lines.push_back("expect " + std::string(name));
    }
    void Created(std::string_view name, const FileStatus& status) override
    {
        lines.push_back("file " + std::string(name) + " " + std::to_string(status.size));
    }
    void Gone(std::string_view name) override { lines.push_back("gone " + std::string(name)); }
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
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"expect SONG.CMF", "file SONG.CMF 9", "gone SONG.CMF"}));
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
