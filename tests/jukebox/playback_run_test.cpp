// tests/jukebox/playback_run_test.cpp: the marked songs extracted, played and erased in table
// order, the playback screen, the shutdown with its closing picture, and the last-resort report
// when the closing picture is missing.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "jukebox/error_recovery.h"
#include "tests/support/phase_fixtures.h"

namespace {

const std::string EraseCatalogue = "ERASE PLAYER.LST";

// The songs of the archive SONGS in rows 1.., as the catalogue leaves them, with marks, and the
// catalogue file that the run made. The ZIP tool makes each song file it is asked for, and ERASE
// deletes it.
void LoadSongs(JukeboxRig& rig, const std::vector<std::string>& songs, Integer list_end,
               const std::set<Integer>& marked)
{
    rig.channels.OpenChannel(2, "PLAYER.LST", ChannelMode::Output);
    rig.host.AdoptChannelFile(2, "PLAYER.LST");
    rig.channels.CloseChannel(2);
    rig.processes.Script(EraseCatalogue, {[&rig] { rig.files.Remove("PLAYER.LST"); }});
    for (const std::string& song : songs) {
        const std::string file = song + ".CMF";
        rig.processes.Script("PKUNZIP SONGS " + file,
                             {[&rig, file] { rig.files.Add(file, "song"); }});
        rig.processes.Script("ERASE " + file, {[&rig, file] { rig.files.Remove(file); }});
    }
    AddPictures(rig);
    rig.jukebox.ChosenArchive = "SONGS";
    for (std::size_t at = 0; at < songs.size(); ++at)
        rig.jukebox.EntryTable.SetName(static_cast<Integer>(at + 1), CatalogueName(songs[at]));
    for (const Integer row : marked)
        rig.jukebox.EntryTable.SetMark(row, "X");
    rig.jukebox.ListEnd = list_end;
}

// The three commands of one song.
std::vector<std::string> SongCommands(const std::string& song)
{
    return {"PKUNZIP SONGS " + song + ".CMF", "PLAYCMF /Q " + song, "ERASE " + song + ".CMF"};
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct RunCase {
    const char* what;
    std::vector<std::string> songs;
    Integer list_end;
    std::set<Integer> marked;
    std::vector<std::string> commands;
};

const RunCase RunCases[] = {
    {"no song marked: straight to the shutdown",
     {"JAZZ", "BLUES", "SOUL"},
     3,
     {},
     {EraseCatalogue}},
    {"marks on rows 3 and 1: row 1 first",
     {"JAZZ", "BLUES", "SOUL"},
     3,
     {3, 1},
     Joined({SongCommands("JAZZ"), SongCommands("SOUL"), {EraseCatalogue}})},
    {"an eight-character name",
     {"ABCDEFGH"},
     1,
     {1},
     Joined({SongCommands("ABCDEFGH"), {EraseCatalogue}})},
    {"a marked row after the last song is never played",
     {"JAZZ", "BLUES", "A003"},
     2,
     {3},
     {EraseCatalogue}},
};

TEST(PlaybackRun, PlaysTheMarkedSongsInTableOrderAndShutsDown)
{
    for (const auto& test_case : RunCases) {
        SCOPED_TRACE(test_case.what);
        JukeboxRig rig;
        LoadSongs(rig, test_case.songs, test_case.list_end, test_case.marked);
        rig.jukebox.ListingPosition = 9; // as the listing-line parser leaves them
        rig.jukebox.ListingCounter = 5;

        rig.jukebox.PlaySongs();

        EXPECT_EQ(rig.processes.CommandLines(), test_case.commands);
        EXPECT_EQ(rig.Screen().bytes, ClosingPicture.bytes);
        EXPECT_EQ(rig.console.Row(), 24);
        EXPECT_EQ(rig.console.Column(), 1);
        // The reset before the end: recovery off, the state emptied.
        EXPECT_FALSE(rig.jukebox.RecoveryOn());
        EXPECT_EQ(rig.jukebox.ListEnd, 0);
        EXPECT_EQ(rig.jukebox.ChosenArchive, "");
        EXPECT_EQ(rig.jukebox.SongText, "");
        EXPECT_EQ(rig.jukebox.SongFile, "");
        EXPECT_EQ(rig.jukebox.ListingPosition, 0);
        EXPECT_EQ(rig.jukebox.ListingCounter, 0);
        for (Integer row = 1; row <= 3; ++row) {
            EXPECT_EQ(rig.jukebox.EntryTable.Name(row), "");
            EXPECT_EQ(rig.jukebox.EntryTable.Mark(row), "");
        }
    }
}

TEST(PlaybackRun, ShowsTheSongPlayingAndHidesTheZipToolsMessages)
{
    JukeboxRig rig;
    LoadSongs(rig, {"JAZZ"}, 1, {1});
    ScreenModel while_extracting, while_playing;
    CursorState cursor_while_playing;
    rig.processes.Script("PKUNZIP SONGS JAZZ.CMF",
                         {[&] { while_extracting = rig.Screen(); }, {"inflating: JAZZ.CMF\r\n"}});
    rig.processes.Script("PLAYCMF /Q JAZZ", {[&] {
                             while_playing = rig.Screen();
                             cursor_while_playing = rig.display.cursor;
                         }});

    rig.jukebox.PlaySongs();

    EXPECT_EQ(while_extracting.bytes, FilledScreen(' ', 0x00).bytes);
    ScreenModel expected = GridPicture;
    PutText(expected, 24, 32, "ESC = NEXT SONG", 0x0E);
    PutText(expected, 15, 30, "NOW PLAYING: JAZZ            ", 0x07);
    EXPECT_EQ(while_playing.bytes, expected.bytes);
    EXPECT_EQ(cursor_while_playing.row, 15);
    EXPECT_EQ(cursor_while_playing.column, 59);
    EXPECT_TRUE(cursor_while_playing.visible);
}

// The extraction's failure is reported black on black; the player still runs, and the erase
// step is passed over: the run made no song file.
TEST(PlaybackRun, AFailedExtractionStillPlaysAndErasesNothing)
{
    const auto arrange = [](JukeboxRig& rig) {
        LoadSongs(rig, {"JAZZ"}, 1, {1});
        rig.processes.Script("PKUNZIP SONGS JAZZ.CMF", {.start_error = ENOENT});
    };
    JukeboxRig waiting;
    arrange(waiting);
    EXPECT_THROW(waiting.jukebox.PlaySongs(), InputExhausted);
    EXPECT_EQ(CellsAt(waiting.Screen(), 1, 1, 17), (CellRun{"UNSPECIFIED ERROR", 0x00}));
    EXPECT_EQ(CellsAt(waiting.Screen(), 2, 1, 25), (CellRun{"PRESS ANY KEY TO CONTINUE", 0x00}));

    JukeboxRig rig;
    arrange(rig);
    rig.keys.Push("x");
    rig.jukebox.PlaySongs();
    EXPECT_EQ(
        rig.processes.CommandLines(),
        (std::vector<std::string>{"PKUNZIP SONGS JAZZ.CMF", "PLAYCMF /Q JAZZ", EraseCatalogue}));
    EXPECT_EQ(rig.keys.Pending(), 0u);
}

// A file of the song's name that was there before the run is the user's: it is played, never
// erased. The song extracted by the run is erased after it played.
TEST(PlaybackRun, KeepsASongFileThatWasThereBefore)
{
    JukeboxRig rig;
    LoadSongs(rig, {"JAZZ", "BLUES"}, 2, {1, 2});
    rig.files.Add("jazz.cmf", "the user's own");
    rig.processes.Script("PKUNZIP SONGS JAZZ.CMF", {}); // it never replaces a file
    rig.processes.Script("ERASE JAZZ.CMF", {[&] { rig.files.Remove("jazz.cmf"); }});

    rig.jukebox.PlaySongs();

    EXPECT_EQ(rig.processes.CommandLines(),
              (std::vector<std::string>{"PKUNZIP SONGS JAZZ.CMF", "PLAYCMF /Q JAZZ",
                                        "PKUNZIP SONGS BLUES.CMF", "PLAYCMF /Q BLUES",
                                        "ERASE BLUES.CMF", EraseCatalogue}));
    EXPECT_EQ(rig.files.Contents("jazz.cmf"), "the user's own");
    EXPECT_FALSE(rig.files.Has("BLUES.CMF"));
}

// Only the very file the run made is erased: a file that took the song's name while it played
// (another program saved one), or one that a command made without reporting it, is left alone.
TEST(PlaybackRun, ErasesOnlyTheVeryFileTheRunMade)
{
    JukeboxRig rig;
    LoadSongs(rig, {"JAZZ", "BLUES"}, 2, {1, 2});
    rig.processes.Script("PLAYCMF /Q JAZZ", {[&] {
                             rig.files.Remove("JAZZ.CMF");
                             rig.files.Add("JAZZ.CMF", "saved meanwhile");
                         }});
    rig.processes.Script("PKUNZIP SONGS BLUES.CMF", {[&] {
                             rig.inbox.Reporting(false);
                             rig.files.Add("BLUES.CMF", "not reported");
                         }});

    rig.jukebox.PlaySongs();

    EXPECT_EQ(
        rig.processes.CommandLines(),
        (std::vector<std::string>{"PKUNZIP SONGS JAZZ.CMF", "PLAYCMF /Q JAZZ",
                                  "PKUNZIP SONGS BLUES.CMF", "PLAYCMF /Q BLUES", EraseCatalogue}));
    EXPECT_EQ(rig.files.Contents("JAZZ.CMF"), "saved meanwhile");
    EXPECT_EQ(rig.files.Contents("BLUES.CMF"), "not reported");
}

// Each ERASE of the run's own files goes with that file's identity, handed over with the link, so
// that the shell deletes that very file or nothing; no other command may erase anything.
TEST(PlaybackRun, HandsEachEraseTheIdentityOfItsOneFile)
{
    JukeboxRig rig;
    LoadSongs(rig, {"JAZZ"}, 1, {1});
    const auto catalogue = rig.files.StatusOf("PLAYER.LST");
    std::optional<FileIdentity> song;
    rig.processes.Script("PLAYCMF /Q JAZZ",
                         {[&] { song = rig.files.StatusOf("JAZZ.CMF")->identity; }});

    rig.jukebox.PlaySongs();

    ASSERT_TRUE(catalogue && song);
    EXPECT_EQ(rig.processes.CommandLines(), Joined({SongCommands("JAZZ"), {EraseCatalogue}}));
    EXPECT_EQ(rig.inbox.EraseOnly(), (std::vector<std::optional<FileIdentity>>{
                                         std::nullopt, std::nullopt, song, catalogue->identity}));
}

// A directory or a link of the song file's name is the user's as well: the ZIP tool leaves it
// alone, and the jukebox never erases it.
TEST(PlaybackRun, NeverErasesADirectoryOrALinkOfTheSongFilesName)
{
    for (const bool directory : {true, false}) {
        SCOPED_TRACE(directory ? "a directory" : "a link that leads nowhere");
        JukeboxRig rig;
        LoadSongs(rig, {"JAZZ"}, 1, {1});
        if (directory) {
            rig.files.AddDirectory("jazz.cmf");
        } else {
            rig.files.AddLink("jazz.cmf", "GONE.CMF");
        }

        rig.jukebox.PlaySongs();

        EXPECT_EQ(rig.processes.CommandLines(),
                  (std::vector<std::string>{"PKUNZIP SONGS JAZZ.CMF", "PLAYCMF /Q JAZZ",
                                            EraseCatalogue}));
        EXPECT_TRUE(rig.files.Has("jazz.cmf"));
    }
}

// After the reset no recovery is in force: the missing closing picture ends the run through the
// last-resort report.
TEST(PlaybackRun, AMissingClosingPictureEndsThroughTheLastResortReport)
{
    for (const bool ask_for_key : {false, true}) {
        SCOPED_TRACE(ask_for_key ? "asking for a key" : "not asking");
        JukeboxRig rig;
        LoadSongs(rig, {"JAZZ"}, 1, {});
        rig.files.Remove("TRUVONEX.PIC");

        std::optional<UnrecoveredFailure> failure;
        try {
            rig.jukebox.PlaySongs();
        } catch (const UnrecoveredFailure& raised) {
            failure = raised;
        }
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, ErrorCode::FileNotFound);
        EXPECT_EQ(rig.processes.CommandLines(), std::vector<std::string>{EraseCatalogue});

        // A channel still open is closed by the report, which writes its buffer out.
        rig.channels.OpenChannel(3, "NOTES.TXT", ChannelMode::Output);
        rig.channels.WriteLine(3, "kept");
        rig.keys.Push("typed before the prompt");

        // The wait for a key meets the end of the input, which ends the report as a key would.
        FatalErrorReport(rig.console, failure->code, failure->where, ask_for_key,
                         [&] { rig.channels.CloseAllChannels(); });

        // Asked for, the key typed before the prompt is dropped and a new one waited for.
        EXPECT_EQ(rig.keys.Pending(), ask_for_key ? 0u : 1u);
        EXPECT_EQ(rig.keys.waits, ask_for_key ? 1 : 0);
        EXPECT_EQ(rig.files.Contents("NOTES.TXT"), "kept\r\n");
        EXPECT_EQ(TrimTrailingBlanks(rig.RowText(1)), "");
        EXPECT_TRUE(std::regex_match(
            TrimTrailingBlanks(rig.RowText(2)),
            std::regex(
                "File not found in line 0 of module TRUVONEX at address [0-9A-F]{4}:[0-9A-F]{4}")));
        EXPECT_EQ(TrimTrailingBlanks(rig.RowText(4)),
                  ask_for_key ? "Hit any key to return to system" : "");
    }
}

// The extracted song is watched once the ZIP tool reported it, by its identity, and forgotten
// once erased; a song file the user had is never watched; an erase that leaves the song behind
// leaves it watched.
TEST(PlaybackRun, WatchesOnlyTheSongsItExtractsAndForgetsThemOnceErased)
{
    JukeboxRig rig;
    LoadSongs(rig, {"JAZZ", "BLUES", "SOUL"}, 3, {1, 2, 3});
    rig.files.Add("jazz.cmf", "the user's own");
    rig.processes.Script("PKUNZIP SONGS JAZZ.CMF", {}); // it never replaces a file
    rig.processes.Script("ERASE SOUL.CMF", {});         // the erase leaves it behind

    rig.jukebox.PlaySongs();

    EXPECT_EQ(rig.cleanup.Events(),
              (std::vector<std::string>{"watch PLAYER.LST", "watch BLUES.CMF", "forget BLUES.CMF",
                                        "watch SOUL.CMF", "forget PLAYER.LST"}));
    EXPECT_TRUE(rig.files.Has("SOUL.CMF"));
    EXPECT_EQ(rig.cleanup.WatchedFiles(), std::vector<std::string>{"SOUL.CMF"});
    EXPECT_EQ(rig.files.Contents("jazz.cmf"), "the user's own");
}

} // namespace
