// tests/jukebox/jukebox_run_test.cpp: a whole run from the directory listing to the closing
// picture, and the refusal to start while a file of the user's has one of the jukebox's work-file
// names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/phase_fixtures.h"

namespace {

namespace Key = ScriptedKeys;

// The commands of one archive SONGS holding JAZZ.CMF, each doing to the files what the real tool
// would.
void ScriptTools(JukeboxRig& rig)
{
    rig.processes.Script("DIR *.ZIP > ZEBL",
                         {[&] { rig.files.Add("ZEBL", DirListing({"SONGS"})); }});
    rig.processes.Script("PKUNZIP -vn SONGS > DSKFILES", {[&] {
                             rig.files.Add("DSKFILES", ZipToolListing({"JAZZ.CMF", "NOTES.TXT"}));
                         }});
    rig.processes.Script("PKUNZIP SONGS JAZZ.CMF", {[&] { rig.files.Add("JAZZ.CMF", "song"); }});
    rig.processes.Script("ERASE JAZZ.CMF", {[&] { rig.files.Remove("JAZZ.CMF"); }});
    rig.processes.Script("ERASE PLAYER.LST", {[&] { rig.files.Remove("PLAYER.LST"); }});
}

// A whole run over SONGS alone: the archive opened, its one song marked and played.
void RunMarkingTheOneSong(JukeboxRig& rig)
{
    AddPictures(rig);
    rig.files.Add("SONGS.ZIP", "archive");
    ScriptTools(rig);
    rig.keys.Push({Key::Enter, Key::Enter, Key::Esc});
    rig.jukebox.Run();
}

TEST(JukeboxRun, PlaysTheMarkedSongAndLeavesOnlyWhatWasThere)
{
    JukeboxRig rig;
    RunMarkingTheOneSong(rig);

    EXPECT_EQ(rig.processes.CommandLines(),
              (std::vector<std::string>{"DIR *.ZIP > ZEBL", "PKUNZIP -vn SONGS > DSKFILES",
                                        "PKUNZIP SONGS JAZZ.CMF", "PLAYCMF /Q JAZZ",
                                        "ERASE JAZZ.CMF", "ERASE PLAYER.LST"}));
    EXPECT_EQ(rig.files.Names(),
              (std::vector<std::string>{"TRUVONE1.PIC", "TRUVONEX.PIC", "SONGS.ZIP"}));
    EXPECT_EQ(rig.Screen().bytes, ClosingPicture.bytes);
    EXPECT_EQ(rig.console.Row(), 24);
    EXPECT_EQ(rig.console.Column(), 1);
    EXPECT_EQ(rig.keys.Pending(), 0u);
}

// Starting would overwrite and then erase the user's file: the jukebox names it, waits for a
// key and leaves, touching nothing.
TEST(JukeboxRun, LeavesAtOnceWhileAUserFileHasAWorkFileName)
{
    const struct {
        const char* file;
        const char* named;
    } cases[] = {
        {"ZEBL", "ZEBL"}, {"zebl", "ZEBL"}, {"DskFiles", "DSKFILES"}, {"player.lst", "PLAYER.LST"}};
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.file);
        JukeboxRig rig;
        AddPictures(rig);
        rig.files.Add("SONGS.ZIP", "archive");
        rig.files.Add(test_case.file, "the user's own");
        ScriptTools(rig);
        rig.keys.Push({"x", Key::Enter});

        rig.jukebox.Run();

        EXPECT_TRUE(rig.processes.CommandLines().empty());
        EXPECT_EQ(rig.files.Contents(test_case.file), "the user's own");
        EXPECT_EQ(rig.files.Names(), (std::vector<std::string>{"TRUVONE1.PIC", "TRUVONEX.PIC",
                                                               "SONGS.ZIP", test_case.file}));
        EXPECT_EQ(rig.keys.Pending(), 1u); // one key waited for, no picker reading the next
        const std::string line = TrimTrailingBlanks(rig.RowText(1));
        EXPECT_NE(line.find(test_case.named), std::string::npos) << line;
        EXPECT_EQ(TrimTrailingBlanks(rig.RowText(2)), "");
    }
}

// A directory or a symbolic link under a work-file name is in the way too: the listing could not
// be written there and every later step would fail.
TEST(JukeboxRun, LeavesAtOnceWhileADirectoryOrALinkHasAWorkFileName)
{
    const struct {
        const char* entry;
        const char* named;
        bool directory;
    } cases[] = {{"ZEBL", "ZEBL", true},
                 {"dskfiles", "DSKFILES", true},
                 {"PLAYER.LST", "PLAYER.LST", false},
                 {"zebl", "ZEBL", false}};
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.entry);
        JukeboxRig rig;
        AddPictures(rig);
        rig.files.Add("SONGS.ZIP", "archive");
        if (test_case.directory) {
            rig.files.AddDirectory(test_case.entry);
        } else {
            rig.files.AddLink(test_case.entry, "GONE.LST"); // leads nowhere
        }
        ScriptTools(rig);
        rig.keys.Push({"x", Key::Enter});

        rig.jukebox.Run();

        EXPECT_TRUE(rig.processes.CommandLines().empty());
        EXPECT_EQ(rig.files.Names(), (std::vector<std::string>{"TRUVONE1.PIC", "TRUVONEX.PIC",
                                                               "SONGS.ZIP", test_case.entry}));
        EXPECT_EQ(rig.keys.Pending(), 1u);
        const std::string line = TrimTrailingBlanks(rig.RowText(1));
        EXPECT_NE(line.find(test_case.named), std::string::npos) << line;
    }
}

// Every work file of a whole run is watched before it is written and forgotten once erased, and
// nothing is watched while a name is in the way.
TEST(JukeboxRun, WatchesEachWorkFileUntilItIsErased)
{
    JukeboxRig rig;
    RunMarkingTheOneSong(rig);

    EXPECT_EQ(rig.cleanup.Events(),
              (std::vector<std::string>{"watch ZEBL", "forget ZEBL", "watch DSKFILES",
                                        "watch PLAYER.LST", "forget DSKFILES", "watch JAZZ.CMF",
                                        "forget JAZZ.CMF", "forget PLAYER.LST"}));
    EXPECT_TRUE(rig.cleanup.WatchedFiles().empty());

    JukeboxRig in_the_way;
    AddPictures(in_the_way);
    in_the_way.files.Add("zebl", "the user's own");
    ScriptTools(in_the_way);
    in_the_way.keys.Push("x");
    in_the_way.jukebox.Run();
    EXPECT_TRUE(in_the_way.cleanup.Events().empty());
}

// What a run that died (or one whose last erase failed) left behind, as its record proves it:
// removed before anything else.
class LeftoversJournal final : public WorkFileJournal {
public:
    LeftoversJournal(FakeFileSystem& files, std::vector<Leftover> left)
        : files_(files), left_(std::move(left))
    {
    }
    void Expecting(std::string_view) override {}
    void Created(std::string_view, const FileStatus&, bool) override {}
    void Gone(std::string_view) override {}
    std::vector<Leftover> RemoveLeftovers() override
    {
        for (const Leftover& file : left_)
            files_.Remove(file.name);
        return left_;
    }

private:
    FakeFileSystem& files_;
    std::vector<Leftover> left_;
};

// Each file removed is named in one line, and a key lets the user read them; then the run goes
// on as any other, the files it removed no longer in the way.
TEST(JukeboxRun, NamesWhatARunThatDiedLeftAndStartsAfterAKey)
{
    JukeboxRig rig;
    AddPictures(rig);
    rig.files.Add("SONGS.ZIP", "archive");
    rig.files.Add("PLAYER.LST", "left behind");
    rig.files.Add("JAZZ.CMF", "left behind");
    ScriptTools(rig);
    LeftoversJournal journal(rig.files, {{"PLAYER.LST", true}, {"JAZZ.CMF", false}});
    WorkFiles work_files(rig.files, rig.cleanup, &rig.inbox, &journal);
    Host host(rig.channels, rig.runner, rig.images, work_files);
    Jukebox jukebox(rig.console, host);

    EXPECT_THROW(jukebox.Run(), InputExhausted); // the key wait comes first
    EXPECT_EQ(TrimTrailingBlanks(rig.RowText(1)),
              "REMOVED PLAYER.LST, LEFT BY A RUN THAT COULD NOT ERASE IT");
    EXPECT_EQ(TrimTrailingBlanks(rig.RowText(2)),
              "REMOVED JAZZ.CMF, LEFT BEHIND BY A RUN THAT DID NOT END");
    EXPECT_EQ(TrimTrailingBlanks(rig.RowText(3)), "PRESS ANY KEY");
    EXPECT_TRUE(rig.processes.CommandLines().empty());
    EXPECT_EQ(rig.files.Names(),
              (std::vector<std::string>{"TRUVONE1.PIC", "TRUVONEX.PIC", "SONGS.ZIP"}));

    // With the key: a whole run, which leaves only what was there.
    JukeboxRig next;
    AddPictures(next);
    next.files.Add("SONGS.ZIP", "archive");
    next.files.Add("PLAYER.LST", "left behind");
    ScriptTools(next);
    LeftoversJournal next_journal(next.files, {{"PLAYER.LST", false}});
    WorkFiles next_files(next.files, next.cleanup, &next.inbox, &next_journal);
    Host next_host(next.channels, next.runner, next.images, next_files);
    Jukebox next_jukebox(next.console, next_host);
    next.keys.Push({"x", Key::Enter, Key::Enter, Key::Esc});
    next_jukebox.Run();
    EXPECT_EQ(next.processes.CommandLines().size(), 6u);
    EXPECT_EQ(next.files.Names(),
              (std::vector<std::string>{"TRUVONE1.PIC", "TRUVONEX.PIC", "SONGS.ZIP"}));
    EXPECT_EQ(next.Screen().bytes, ClosingPicture.bytes);
}

} // namespace
