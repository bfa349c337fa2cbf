// tests/host/run_record_test.cpp: the record of a run in progress, outside the music directory,
// and what a later run removes by it: only the very files a run that is no longer alive made.
#include "host/run_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system/host_files.h"
#include "system/posix_file_system.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/work_area.h"

namespace {

namespace fs = std::filesystem;

FileStatus StatusOf(const fs::path& path)
{
    const auto status = StatusAt(HereFd, path.string());
    EXPECT_TRUE(status.has_value()) << path;
    return status.value_or(FileStatus{});
}

std::vector<std::string> Names(const std::vector<Leftover>& removed)
{
    std::vector<std::string> names;
    for (const Leftover& file : removed)
        names.push_back(file.name);
    return names;
}

// Whether path names the very file that fd holds open (which keeps its inode from reuse).
bool SameFile(int fd, const fs::path& path)
{
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The lines of a record: its closing line, and whatever follows it, taken off.
std::string Lines(const std::string& text)
{
    const auto closing = text.find("\nend ");
    EXPECT_NE(closing, std::string::npos) << text;
    return text.substr(0, closing + 1);
}

// A record of this process's as the process pid would have written it.
std::string AsRunOf(std::string text, pid_t pid)
{
    const std::string mine = "process " + std::to_string(::getpid()) + " ";
    const auto at = text.find(mine);
    EXPECT_NE(at, std::string::npos) << text;
    text.replace(at, mine.size(), "process " + std::to_string(pid) + " ");
    return RunRecord::Sealed(Lines(text));
}

std::string Flipped(std::string text, std::size_t at)
{
    text[at] ^= 1;
    return text;
}

// A music directory made the working directory for the test, and a state directory.
class RunRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        fs::current_path(music.Path());
    }
    void TearDown() override { fs::current_path(previous_); }
    fs::path StateDir() const { return state.Path() / "jukebox"; }
    fs::path RecordOf(pid_t pid) const
    {
        return StateDir() / ("run-" + std::to_string(pid) + ".record");
    }
    fs::path OwnRecord() const { return RecordOf(::getpid()); }

    // The record of the run that wrote it, as if its process were pid.
    fs::path RecordAs(const RunRecord&, pid_t pid)
    {
        std::ofstream(RecordOf(pid), std::ios::binary) << AsRunOf(ReadWholeFile(OwnRecord()), pid);
        return RecordOf(pid);
    }

    WorkArea music;
    WorkArea state;
    PosixFileSystem here{music.Path().string()};

private:
    fs::path previous_;
};

TEST_F(RunRecordTest, KeepsTheRunsFilesInAPrivateDirectoryAndRemovesItsRecordAtTheEnd)
{
    {
        RunRecord record(state.Path().string() + "/jukebox", here);
        ASSERT_TRUE(record.On());
        EXPECT_EQ(fs::status(StateDir()).permissions() & fs::perms::all, fs::perms::owner_all);
        record.Expecting("ZEBL");
        std::ofstream("ZEBL") << "listing";
        record.Created("ZEBL", StatusOf("ZEBL"), false);
        EXPECT_EQ(fs::status(OwnRecord()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        const std::string text = ReadWholeFile(OwnRecord());
        EXPECT_NE(text.find("\nfile "), std::string::npos) << text;
        EXPECT_NE(text.find(" ZEBL\n"), std::string::npos) << text;
        record.Gone("ZEBL");
    }
    // The state directory it made goes with the record; the one above it was there before.
    EXPECT_FALSE(fs::exists(StateDir()));
    EXPECT_TRUE(fs::is_directory(state.Path()));
    EXPECT_TRUE(fs::exists("ZEBL")); // the record never erases anything itself

    // One that was there already stays, empty.
    fs::create_directory(StateDir());
    fs::permissions(StateDir(), fs::perms::owner_all);
    {
        RunRecord record(state.Path().string() + "/jukebox", here);
    }
    EXPECT_TRUE(fs::is_directory(StateDir()));
    EXPECT_TRUE(fs::is_empty(StateDir()));
}

// An erase that failed at the end leaves a file of the run's: its record stays for the next run,
// which says the run ended but could not erase it. A file that the user gave a second name
// meanwhile, or moved away, is the user's: the record forgets it at the end, so that no later
// run removes it, not even once it is back under its old name.
TEST_F(RunRecordTest, AtTheEndKeepsOnlyWhatIsStillTheRunsOwnAndSaysTheRunEnded)
{
    std::ofstream("PLAYER.LST") << "catalogue";
    std::ofstream("SONG.CMF") << "extracted";
    std::ofstream("ZEBL") << "listing";
    {
        RunRecord record(state.Path().string() + "/jukebox", here);
        for (const char* name : {"PLAYER.LST", "SONG.CMF", "ZEBL"})
            record.Created(name, StatusOf(name), false);
        fs::create_hard_link("SONG.CMF", "kept.cmf"); // the user keeps the song
        fs::rename("ZEBL", "zebl.txt");
    }
    const std::string text = ReadWholeFile(OwnRecord());
    EXPECT_NE(text.find(" PLAYER.LST\nended\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("SONG.CMF"), std::string::npos) << text;
    EXPECT_EQ(text.find("ZEBL"), std::string::npos) << text;
    // As its run left it, once that run is gone.
    const pid_t ended = EndedProcessId();
    std::ofstream(RecordOf(ended), std::ios::binary) << AsRunOf(text, ended);
    fs::remove(OwnRecord());

    // Renamed back, each name leads to its file once more, with one link: neither goes.
    fs::remove("SONG.CMF");
    fs::rename("kept.cmf", "SONG.CMF");
    fs::rename("zebl.txt", "ZEBL");
    RunRecord next(state.Path().string() + "/jukebox", here);
    const std::vector<Leftover> removed = next.RemoveLeftovers();
    EXPECT_EQ(removed, (std::vector<Leftover>{{"PLAYER.LST", true}}));
    EXPECT_FALSE(fs::exists("PLAYER.LST"));
    EXPECT_TRUE(fs::exists("SONG.CMF"));
    EXPECT_TRUE(fs::exists("ZEBL"));
}

TEST_F(RunRecordTest, ClosesTheRecordWithTheLengthAndHashOfTheLinesBeforeIt)
{
    EXPECT_EQ(RunRecord::Sealed("a"), "aend 1 af63dc4c8601ec8c\n"); // FNV-1a 64 of "a"
    RunRecord record(state.Path().string() + "/jukebox", here);
    const std::string text = ReadWholeFile(OwnRecord());
    EXPECT_EQ(text, RunRecord::Sealed(Lines(text)));
}

// Each change is written over the same file, which is cut to the new length after: a record that
// shrinks reads as its new lines alone.
TEST_F(RunRecordTest, RewritesTheRecordInPlaceAndReadsAShrunkRecordAsItsNewLines)
{
    std::ofstream("ZEBL") << "left behind";
    std::ofstream("PLAYER.LST") << "the user's now";
    {
        RunRecord run(state.Path().string() + "/jukebox", here);
        const UniqueFd first(::open(OwnRecord().c_str(), O_RDONLY | O_CLOEXEC));
        run.Created("ZEBL", StatusOf("ZEBL"), false);
        run.Expecting("PLAYER.LST");
        run.Created("PLAYER.LST", StatusOf("PLAYER.LST"), false);
        const std::string longer = ReadWholeFile(OwnRecord());
        run.Gone("PLAYER.LST");
        EXPECT_TRUE(SameFile(first.Get(), OwnRecord()));
        const std::string text = ReadWholeFile(OwnRecord());
        EXPECT_LT(text.size(), longer.size());
        EXPECT_EQ(text, RunRecord::Sealed(Lines(text))); // nothing of the longer text after it
        EXPECT_EQ(text.find("PLAYER.LST"), std::string::npos) << text;
        RecordAs(run, EndedProcessId());
    }
    RunRecord next(state.Path().string() + "/jukebox", here);
    EXPECT_EQ(Names(next.RemoveLeftovers()), std::vector<std::string>{"ZEBL"});
    EXPECT_TRUE(fs::exists("PLAYER.LST"));
}

// A kill between the write and the cut leaves the new text whole with the tail of the earlier,
// longer one behind its closing line.
TEST_F(RunRecordTest, ReadsARecordUpToItsClosingLine)
{
    struct Form {
        const char* what;
        std::string (*text)(const std::string& earlier, const std::string& now);
    };
    const Form forms[] = {
        {"killed before the cut",
         [](const std::string& earlier, const std::string& now) {
             return now + earlier.substr(now.size());
         }},
    };
    const pid_t dead = EndedProcessId();
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        std::ofstream("ZEBL") << "left behind";
        std::ofstream("PLAYER.LST") << "the user's now";
        std::string earlier, now;
        {
            RunRecord run(state.Path().string() + "/jukebox", here);
            run.Created("ZEBL", StatusOf("ZEBL"), false);
            run.Created("PLAYER.LST", StatusOf("PLAYER.LST"), false);
            earlier = AsRunOf(ReadWholeFile(OwnRecord()), dead);
            run.Gone("PLAYER.LST");
            now = AsRunOf(ReadWholeFile(OwnRecord()), dead);
        }
        std::ofstream(RecordOf(dead), std::ios::binary | std::ios::trunc)
            << form.text(earlier, now);
        RunRecord next(state.Path().string() + "/jukebox", here);
        EXPECT_EQ(Names(next.RemoveLeftovers()), std::vector<std::string>{"ZEBL"});
        EXPECT_TRUE(fs::exists("PLAYER.LST"));
    }
}

TEST_F(RunRecordTest, RemovesWhatARunThatDiedLeftAsItMadeItAndNothingElse)
{
    std::ofstream("ZEBL") << "left behind";
    std::ofstream("PLAYER.LST") << "left behind";
    std::ofstream("SONG.CMF") << "left behind";
    {
        RunRecord dead(state.Path().string() + "/jukebox", here);
        for (const char* name : {"ZEBL", "PLAYER.LST", "SONG.CMF"})
            dead.Created(name, StatusOf(name), false);
        dead.Expecting("NEVER.CMF");
        RecordAs(dead, EndedProcessId());
    }
    // A second name: the user keeps it; another file under the name: not the run's.
    fs::create_hard_link("PLAYER.LST", "catalogue.txt");
    fs::remove("SONG.CMF");
    std::ofstream("SONG.CMF") << "left behind";
    std::ofstream("NEVER.CMF") << "the user's";

    RunRecord next(state.Path().string() + "/jukebox", here);
    EXPECT_EQ(Names(next.RemoveLeftovers()), std::vector<std::string>{"ZEBL"});
    EXPECT_FALSE(fs::exists("ZEBL"));
    for (const char* kept : {"PLAYER.LST", "SONG.CMF", "NEVER.CMF"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    // Nothing of the dead run is left as it made it: its record has served and is gone.
    std::size_t records = 0;
    for (const auto& entry : fs::directory_iterator(StateDir()))
        records += entry.path().extension() == ".record" ? 1 : 0;
    EXPECT_EQ(records, 1u); // only the next run's own
}

// The inode of a file the run erased comes back for the next new file (ext4 gave a deleted
// song's inode to the user's own re-extracted copy, of the same size and member date): the
// device and inode match, the birth time does not, and the user's file stays. Where the host
// keeps no birth time, the last change stands in, and only once nothing writes the file any more.
TEST_F(RunRecordTest, AFileThatTookTheInodeOfTheRunsOwnIsNeverTakenForIt)
{
    FakeFileSystem files;
    files.ReuseFreedInodes();
    files.Add("SONG.CMF", "extracted");
    files.Add("ZEBL", "listing");
    files.Add("DSKFILES", "listing");
    const FileStatus song = *files.StatusOf("SONG.CMF");
    FileStatus listing = *files.StatusOf("ZEBL");
    listing.born_nanoseconds.reset();
    FileStatus still_written = *files.StatusOf("DSKFILES");
    still_written.born_nanoseconds.reset();
    {
        RunRecord dead(state.Path().string() + "/jukebox", files);
        dead.Created("SONG.CMF", song, false);
        dead.Created("ZEBL", listing, false);
        dead.Created("DSKFILES", still_written, true);
        RecordAs(dead, EndedProcessId());
    }
    ASSERT_EQ(files.Remove("SONG.CMF"), 0);
    files.Add("SONG.CMF", "the user's own copy");
    ASSERT_EQ(files.StatusOf("SONG.CMF")->identity, song.identity); // the very same numbers

    RunRecord next(state.Path().string() + "/jukebox", files);
    EXPECT_EQ(Names(next.RemoveLeftovers()), std::vector<std::string>{"ZEBL"});
    EXPECT_EQ(files.Contents("SONG.CMF"), "the user's own copy");
    EXPECT_TRUE(files.Has("DSKFILES")); // nothing proves it the run's
    EXPECT_FALSE(files.Has("ZEBL"));
}

// Where no unnamed file can be made, pkunzip's hidden name goes to the record before its file is
// made: a file born under it since is the run's; one that was there before is not.
TEST_F(RunRecordTest, RemovesAHiddenFileBornUnderAnAnnouncedNameAndNoOlderOne)
{
    FakeFileSystem files;
    files.SetBirthClock(1'000'000'000); // long ago
    files.Add(".pkunzip-older", "there before");
    {
        RunRecord dead(state.Path().string() + "/jukebox", files);
        dead.ExpectingTemporary(".pkunzip-older");
        dead.ExpectingTemporary(".pkunzip-made");
        files.SetBirthClock(TemporarySince() + 10'000'000'000);
        files.Add(".pkunzip-made", "half a song");
        RecordAs(dead, EndedProcessId());
    }
    RunRecord next(state.Path().string() + "/jukebox", files);
    EXPECT_EQ(Names(next.RemoveLeftovers()), std::vector<std::string>{".pkunzip-made"});
    EXPECT_EQ(files.Contents(".pkunzip-older"), "there before");
}

// A record that is not a regular file is passed over without a wait: a named pipe among the
// records hung the start before anything was drawn.
TEST_F(RunRecordTest, PassesOverANamedPipeOrADirectoryAmongTheRecords)
{
    std::ofstream("ZEBL") << "left behind";
    fs::path dead_record;
    {
        RunRecord run(state.Path().string() + "/jukebox", here);
        run.Created("ZEBL", StatusOf("ZEBL"), false);
        dead_record = RecordAs(run, EndedProcessId());
    }
    const pid_t other_dead = EndedProcessId();
    ASSERT_EQ(::mkfifo(RecordOf(other_dead).c_str(), 0600), 0);
    fs::create_directory(RecordOf(EndedProcessId()));
    RunRecord next(state.Path().string() + "/jukebox", here);
    EXPECT_EQ(Names(next.RemoveLeftovers()), std::vector<std::string>{"ZEBL"});
    EXPECT_TRUE(fs::is_fifo(RecordOf(other_dead)));
}

TEST_F(RunRecordTest, NeverTrustsALiveRunADamagedRecordOrAnotherDirectory)
{
    std::ofstream("ZEBL") << "left behind";
    fs::path dead_record;
    {
        RunRecord run(state.Path().string() + "/jukebox", here);
        run.Created("ZEBL", StatusOf("ZEBL"), false);
        // A copy naming this very process, which runs: a live run's record.
        fs::copy_file(OwnRecord(), RecordOf(1));
        dead_record = RecordAs(run, EndedProcessId());
    }
    const std::string good = ReadWholeFile(dead_record);
    const std::string lines = Lines(good);
    const std::size_t boot_id = good.find(' ', good.find(' ', good.find("process ") + 8) + 1) + 1;
    const std::string longer = RunRecord::Sealed(lines + "expect NEVER.CMF\n");
    const std::string damaged[] = {
        good.substr(0, good.size() - 3), // cut short
        lines,                           // its closing line lost
        Flipped(good, boot_id),          // a byte of the boot id flipped
        Flipped(good, good.size() - 2),  // one of the hash
        longer.substr(0, lines.size() + 10) + good.substr(lines.size() + 10), // torn while longer
        RunRecord::Sealed("JUKEBOX RUN RECORD 4" + lines.substr(lines.find('\n'))), // a later one
        // Earlier builds': unsealed, and sealed with files known by size and time alone.
        "JUKEBOX RUN RECORD 1" + lines.substr(lines.find('\n')),
        RunRecord::Sealed("JUKEBOX RUN RECORD 2" + lines.substr(lines.find('\n'))),
        RunRecord::Sealed(lines + "unknown line\n"),
        RunRecord::Sealed(std::string(lines).replace(lines.find("directory "), 10, "directory 1")),
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        std::ofstream(dead_record, std::ios::binary | std::ios::trunc) << text;
        RunRecord next(state.Path().string() + "/jukebox", here);
        EXPECT_TRUE(next.RemoveLeftovers().empty());
        EXPECT_TRUE(fs::exists("ZEBL"));
        // Of a process that is gone, it can serve nobody: removed. The live run's stays.
        EXPECT_FALSE(fs::exists(dead_record));
        EXPECT_TRUE(fs::exists(RecordOf(1)));
    }
    std::ofstream(dead_record, std::ios::binary | std::ios::trunc) << good;
    RunRecord next(state.Path().string() + "/jukebox", here);
    EXPECT_EQ(Names(next.RemoveLeftovers()), std::vector<std::string>{"ZEBL"});
}

// A record of a dead run in a directory that is gone since serves nobody: the next run, wherever
// it runs, removes it, so that records do not pile up.
TEST_F(RunRecordTest, DropsTheRecordOfADeadRunWhoseDirectoryIsGone)
{
    const fs::path elsewhere = music.Path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::current_path(elsewhere);
    fs::path dead_record;
    {
        std::ofstream("ZEBL") << "left behind";
        RunRecord dead(state.Path().string() + "/jukebox", here);
        dead.Created("ZEBL", StatusOf("ZEBL"), false);
        dead_record = RecordAs(dead, EndedProcessId());
    }
    fs::current_path(music.Path());
    RunRecord kept_while_there(state.Path().string() + "/jukebox", here);
    EXPECT_TRUE(kept_while_there.RemoveLeftovers().empty());
    EXPECT_TRUE(fs::exists(dead_record)); // its directory is still there: kept for it

    fs::remove_all(elsewhere);
    RunRecord next(state.Path().string() + "/jukebox", here);
    EXPECT_TRUE(next.RemoveLeftovers().empty());
    EXPECT_FALSE(fs::exists(dead_record));
}

TEST_F(RunRecordTest, WithoutAPrivateStateDirectoryTheRunGoesOnWithoutRecovery)
{
    fs::create_directory(StateDir());
    fs::permissions(StateDir(), fs::perms(0755)); // others may look in: not used
    RunRecord open_to_others(StateDir().string(), here);
    EXPECT_FALSE(open_to_others.On());
    EXPECT_TRUE(open_to_others.RemoveLeftovers().empty());
    RunRecord none(std::nullopt, here);
    EXPECT_FALSE(none.On());
    none.Expecting("ZEBL"); // does nothing
    EXPECT_TRUE(fs::is_empty(StateDir()));
}

} // namespace
