// tests/e2e/jukebox_e2e_test.cpp: the real jukebox with its real companions in a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "console/screen_dump.h"
#include "console/screen_model.h"
#include "tests/support/cmf_writer.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/shared_corpus.h"
#include "tests/support/work_area.h"
#include "tests/support/zip_writer.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t Plain = 0x07, Highlight = 0x70, Yellow = 0x0E;

// The picture as the jukebox's screen image holds it: the cells after the 7-byte header.
ScreenModel Picture(const std::string& name)
{
    WorkArea reader;
    reader.CopyIn(BinDir() / name, name);
    const std::string file = reader.Read(name);
    ScreenModel screen;
    if (file.size() >= 7 + ScreenBytes)
        std::copy_n(file.begin() + 7, ScreenBytes, screen.bytes.begin());
    return screen;
}

void Put(ScreenModel& screen, int row, int column, const std::string& text, std::uint8_t attribute)
{
    for (const char character : text) {
        screen.Character(row, column) = static_cast<std::uint8_t>(character);
        screen.Attribute(row, column) = attribute;
        ++column;
    }
}

std::string Describe(const ScreenModel& screen)
{
    std::string rows;
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const auto character = screen.Character(row, column);
            rows += character >= 32 && character < 127 ? static_cast<char>(character) : '.';
        }
        rows += '\n';
    }
    return rows;
}

// Reads output until the screen satisfies the test, or the time is up.
bool WaitUntil(PtySession& session, const std::function<bool(const ScreenModel&)>& test,
               std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (test(session.Screen().TopLeftScreen())) return true;
        session.Pump(50ms);
    }
    return test(session.Screen().TopLeftScreen());
}

bool ShowsAt(const ScreenModel& screen, int row, int column, const std::string& text,
             std::uint8_t attribute)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        const int where = column + static_cast<int>(at);
        if (screen.Character(row, where) != static_cast<std::uint8_t>(text[at]) ||
            screen.Attribute(row, where) != attribute) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> NoAudio()
{
    return {"SDL_AUDIODRIVER=dummy"};
}

// A sound device that plays into nowhere, at the song's pace: the player has no missing device
// to tell of, so the playback screen holds nothing but its own texts.
std::vector<std::string> DeviceIntoNowhere()
{
    return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"};
}

// The archive picker on the picture with the names already put there: its status line and its
// prompt added, and the terminal read until it shows exactly that (a failure shows both).
testing::AssertionResult ShowsTheArchivePicker(PtySession& jukebox, ScreenModel expected)
{
    Put(expected, 24, 5,
        "                       ENTER = SELECT ZIP FILE                             ", Yellow);
    Put(expected, 10, 60, "PLEASE SELECT", Yellow);
    Put(expected, 11, 60, "YOUR ZIPPED", Yellow);
    Put(expected, 12, 60, "SONG FILE", Yellow);
    if (WaitUntil(jukebox,
                  [&](const ScreenModel& screen) { return screen.bytes == expected.bytes; }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected:\n"
                                       << Describe(expected) << "shown:\n"
                                       << Describe(jukebox.Screen().TopLeftScreen());
}

TEST(JukeboxEndToEnd, ArchivePickerShowsAliasesPromptAndMovesTheHighlight)
{
    WorkArea area;
    const auto song = MakeTestSong(1s);
    WriteZip(area.Path() / "SONGS.ZIP", {{"JAZZ.CMF", song}});
    WriteZip(area.Path() / "jazz.zip", {{"BLUES.CMF", song}});
    WriteZip(area.Path() / "my long archive name.zip", {{"TANGO.CMF", song}});

    PtySession jukebox(BinDir() / "jukebox", area.Path(), {}, NoAudio());
    ASSERT_TRUE(jukebox.WaitForScreenText("SONG FILE"));

    // The listing is sorted by alias; each name is the alias's first 8 characters.
    ScreenModel expected = Picture("TRUVONE1.PIC");
    Put(expected, 7, 5, "JAZZ", Highlight);
    Put(expected, 8, 5, "MYLONG~1", Plain);
    Put(expected, 9, 5, "SONGS", Plain);
    ASSERT_TRUE(ShowsTheArchivePicker(jukebox, expected));

    jukebox.Press(Key::Down);
    EXPECT_TRUE(WaitUntil(jukebox, [](const ScreenModel& screen) {
        return ShowsAt(screen, 7, 5, "JAZZ", Plain) && ShowsAt(screen, 8, 5, "MYLONG~1", Highlight);
    }));
    // Right is refused (no name 16 rows on), so is Left in the first column; Up goes back.
    jukebox.Press({Key::Right, Key::Left, Key::Up});
    EXPECT_TRUE(WaitUntil(jukebox, [](const ScreenModel& screen) {
        return ShowsAt(screen, 7, 5, "JAZZ", Highlight) && ShowsAt(screen, 8, 5, "MYLONG~1", Plain);
    }));
    jukebox.Signal(SIGTERM);
    EXPECT_TRUE(jukebox.WaitForExit(10s).has_value());
    EXPECT_TRUE(jukebox.TerminalRestored());
    EXPECT_EQ(area.FileNames(),
              (std::set<std::string>{"SONGS.ZIP", "jazz.zip", "my long archive name.zip"}));
}

TEST(JukeboxEndToEnd, SongGridAndCatalogueOfARealArchive)
{
    SKIP_WITHOUT_SHARED_CORPUS("zip");
    WorkArea area;
    area.CopyIn(SharedCorpus() / "zip" / "SONGS.ZIP", "SONGS.ZIP");

    PtySession jukebox(BinDir() / "jukebox", area.Path(), {}, NoAudio());
    ASSERT_TRUE(jukebox.WaitForScreenText("SONG FILE"));
    jukebox.Press(Key::Enter);
    ASSERT_TRUE(jukebox.WaitForScreenText("ARROW KEYS MOVE"));

    ScreenModel expected = Picture("TRUVONE1.PIC");
    Put(expected, 24, 5, "ESC = PLAY SONGS           ENTER = SELECT SONG           ARROW KEYS MOVE",
        Yellow);
    Put(expected, 7, 5, "2       ", Highlight);
    Put(expected, 8, 5, "MICHAELD", Plain);
    Put(expected, 9, 5, "NECRONOM", Plain);
    Put(expected, 10, 5, "SNDTRACK", Plain);
    ASSERT_TRUE(WaitUntil(
        jukebox, [&](const ScreenModel& screen) { return screen.bytes == expected.bytes; }))
        << "expected:\n"
        << Describe(expected) << "shown:\n"
        << Describe(jukebox.Screen().TopLeftScreen());
    EXPECT_EQ(area.Read("PLAYER.LST"),
              "\"2       \"\r\n\"MICHAELD\"\r\n\"NECRONOM\"\r\n\"SNDTRACK\"\r\n");
    EXPECT_EQ(area.FileNames(), (std::set<std::string>{"SONGS.ZIP", "PLAYER.LST"}));

    // Esc with nothing marked: the shutdown erases the catalogue and leaves the closing picture.
    jukebox.Press(Key::Esc);
    ASSERT_EQ(jukebox.WaitForExit(20s), 0);
    EXPECT_EQ(area.FileNames(), std::set<std::string>{"SONGS.ZIP"});
    EXPECT_EQ(jukebox.Screen().TopLeftScreen().bytes, Picture("TRUVONEX.PIC").bytes);
    EXPECT_EQ(jukebox.Screen().CursorRow(), 24);
    EXPECT_EQ(jukebox.Screen().CursorColumn(), 1);
    EXPECT_TRUE(jukebox.TerminalRestored());
}

// Pictures of the user's own in the music directory are shown in place of the jukebox's: the
// opening one on the list screens, the closing one at the end.
TEST(JukeboxEndToEnd, ShowsTheUsersOwnPicturesFromTheMusicDirectory)
{
    WorkArea area;
    WriteZip(area.Path() / "SONGS.ZIP", {{"JAZZ.CMF", MakeTestSong(1s)}});
    std::map<std::string, ScreenModel> users;
    for (const std::string name : {"TRUVONE1.PIC", "TRUVONEX.PIC"}) {
        std::string file = ReadWholeFile(BinDir() / name);
        ScreenModel& picture = users[name] = Picture(name);
        Put(picture, 2, 20, "THE USER'S OWN " + name, 0x1F);
        std::copy(picture.bytes.begin(), picture.bytes.end(), file.begin() + 7);
        area.Write(name, file);
    }
    const auto before = area.Contents();

    PtySession jukebox(BinDir() / "jukebox", area.Path(), {}, NoAudio());
    ScreenModel expected = users["TRUVONE1.PIC"];
    Put(expected, 7, 5, "SONGS", Highlight);
    ASSERT_TRUE(ShowsTheArchivePicker(jukebox, expected));
    jukebox.Press(Key::Enter);
    ASSERT_TRUE(jukebox.WaitForScreenText("ARROW KEYS MOVE"));
    EXPECT_TRUE(jukebox.Screen().Contains("THE USER'S OWN TRUVONE1.PIC"));
    jukebox.Press(Key::Esc);
    ASSERT_EQ(jukebox.WaitForExit(20s), 0);
    EXPECT_EQ(jukebox.Screen().TopLeftScreen().bytes, users["TRUVONEX.PIC"].bytes);
    EXPECT_EQ(area.Contents(), before);
}

// An archive of short songs of our own beside a file of the user's, the jukebox started on it
// and the archive opened: the song grid is showing.
struct PlaybackRun {
    explicit PlaybackRun(
        const std::vector<std::pair<std::string, std::chrono::milliseconds>>& songs,
        const std::vector<std::string>& environment = {})
    {
        std::vector<ZipEntry> entries;
        for (const auto& [name, length] : songs)
            entries.emplace_back(name, MakeTestSong(length));
        WriteZip(area.Path() / "SONGS.ZIP", entries);
        area.Write("notes.txt", "the user's own file\n");
        before = area.Contents();
        std::vector<std::string> all = NoAudio();
        all.insert(all.end(), environment.begin(), environment.end());
        jukebox.emplace(BinDir() / "jukebox", area.Path(), PtySize{}, all);
        EXPECT_TRUE(jukebox->WaitForScreenText("SONG FILE"));
        jukebox->Press(Key::Enter);
        EXPECT_TRUE(jukebox->WaitForScreenText("ARROW KEYS MOVE"));
    }
    std::set<std::string> FilesWith(const std::string& extra) const
    {
        std::set<std::string> names{"SONGS.ZIP", "notes.txt", "PLAYER.LST"};
        if (!extra.empty()) names.insert(extra);
        return names;
    }

    WorkArea area;
    std::map<std::string, std::string> before;
    std::optional<PtySession> jukebox;
};

TEST(JukeboxEndToEnd, PlaysTheMarkedSongsInOrderAndLeavesTheDirectoryAsItWas)
{
    PlaybackRun run({{"FIRST.CMF", 3s}, {"SKIPPED.CMF", 1s}, {"THIRD.CMF", 3s}});
    auto& jukebox = *run.jukebox;
    jukebox.Press({Key::Enter, Key::Down, Key::Down, Key::Enter, Key::Esc});

    // The name padded to eight and the eight blanks after it, and no further: the player's own
    // line (here: no sound device) goes on from the cursor there.
    ASSERT_TRUE(jukebox.WaitForScreenText("NOW PLAYING: FIRST   " + std::string(8, ' ')));
    // The screen comes in one write, row by row: the key line below may still be on its way.
    EXPECT_TRUE(jukebox.WaitForScreenText("ESC = NEXT SONG"));
    EXPECT_EQ(run.area.FileNames(), run.FilesWith("FIRST.CMF")); // only the song that plays
    ASSERT_TRUE(jukebox.WaitForScreenText("NOW PLAYING: THIRD", 20s));
    EXPECT_EQ(run.area.FileNames(), run.FilesWith("THIRD.CMF"));
    ASSERT_EQ(jukebox.WaitForExit(30s), 0);

    EXPECT_EQ(run.area.Contents(), run.before);
    EXPECT_EQ(jukebox.Screen().TopLeftScreen().bytes, Picture("TRUVONEX.PIC").bytes);
    EXPECT_TRUE(jukebox.TerminalRestored());
}

// What the program wrote, without its escape sequences and white space: the text as drawn.
std::string DrawnLetters(const std::string& output)
{
    std::string letters;
    for (std::size_t at = 0; at < output.size(); ++at) {
        const char byte = output[at];
        if (byte == '\x1B') {
            // CSI: to its final byte; other sequences are two bytes long.
            if (at + 1 < output.size() && output[at + 1] == '[') {
                at += 2;
                while (at < output.size() && (output[at] < 0x40 || output[at] > 0x7E))
                    ++at;
            } else {
                ++at;
            }
        } else if (byte > ' ' && byte < 0x7F) {
            letters += byte;
        }
    }
    return letters;
}

TEST(JukeboxEndToEnd, ADamagedSongShowsThePlayersLineAndTheNextSongFollowsAtOnce)
{
    CmfSong damaged;
    damaged.events = {{0, {0x90, 60, 100}}, {48, {0xF4}}, {48, {0x80, 60, 64}}};
    WorkArea area;
    WriteZip(area.Path() / "SONGS.ZIP",
             {{"BAD.CMF", CmfBytes(damaged)}, {"GOOD.CMF", MakeTestSong(1s)}});
    PtySession jukebox(BinDir() / "jukebox", area.Path(), PtySize{}, NoAudio());
    ASSERT_TRUE(jukebox.WaitForScreenText("SONG FILE"));
    jukebox.Press(Key::Enter);
    ASSERT_TRUE(jukebox.WaitForScreenText("ARROW KEYS MOVE"));
    jukebox.Press({Key::Enter, Key::Down, Key::Enter, Key::Esc});
    ASSERT_TRUE(jukebox.WaitForScreenText("NOW PLAYING: GOOD"));
    ASSERT_EQ(jukebox.WaitForExit(30s), 0);
    // Written to the playback screen as command output; no key was asked for in between.
    const std::string drawn = DrawnLetters(jukebox.Output());
    EXPECT_NE(drawn.find("BAD.CMF:undefinedstatusbyteF4atoffset0x"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("playcmf:nosound"), std::string::npos) << drawn; // GOOD, without sound
}

TEST(JukeboxEndToEnd, EscDuringASongGoesOnWithTheNext)
{
    PlaybackRun run({{"LONG.CMF", 120s}, {"SHORT.CMF", 1s}});
    auto& jukebox = *run.jukebox;
    jukebox.Press({Key::Enter, Key::Down, Key::Enter, Key::Esc});
    ASSERT_TRUE(jukebox.WaitForScreenText("NOW PLAYING: LONG"));
    std::this_thread::sleep_for(300ms); // the player is reading the keyboard by now
    jukebox.Press(Key::Esc);
    // Long before the first song's two minutes are up.
    ASSERT_TRUE(jukebox.WaitForScreenText("NOW PLAYING: SHORT", 30s));
    ASSERT_EQ(jukebox.WaitForExit(30s), 0);
    EXPECT_EQ(run.area.Contents(), run.before);
}

TEST(JukeboxEndToEnd, SigtermDuringPlaybackErasesWhatTheJukeboxWroteAndGivesTheTerminalBack)
{
    PlaybackRun run({{"LONG.CMF", 120s}});
    auto& jukebox = *run.jukebox;
    jukebox.Press({Key::Enter, Key::Esc});
    ASSERT_TRUE(jukebox.WaitForScreenText("NOW PLAYING: LONG"));
    EXPECT_EQ(run.area.FileNames(), run.FilesWith("LONG.CMF"));
    jukebox.Signal(SIGTERM);
    EXPECT_TRUE(jukebox.WaitForExit(10s).has_value());
    EXPECT_EQ(run.area.Contents(), run.before);
    EXPECT_TRUE(jukebox.TerminalRestored());
}

// A file of the song's name that another program saves after the jukebox looked and before the
// extraction (made certain here by an interpreter of the test's own that saves it first) is the
// user's: the ZIP tool refuses to replace it, the jukebox plays it and never erases it.
TEST(JukeboxEndToEnd, NeverErasesASongFileSavedBetweenTheCheckAndTheExtraction)
{
    WorkArea tools;
    tools.Write("interpreter",
                "#!/bin/sh\n"
                "case \"$2\" in \"PKUNZIP SONGS RACE.CMF\") printf 'saved meanwhile' > RACE.CMF;; "
                "esac\n"
                "exec '" +
                    (BinDir() / "jukebox-shell").string() + "' \"$@\"\n");
    std::filesystem::permissions(tools.Path() / "interpreter", std::filesystem::perms::owner_all);
    PlaybackRun run({{"RACE.CMF", 1s}, {"AFTER.CMF", 1s}},
                    {"COMSPEC=" + (tools.Path() / "interpreter").string()});
    auto& jukebox = *run.jukebox;
    jukebox.Press({Key::Enter, Key::Down, Key::Enter, Key::Esc});
    ASSERT_TRUE(jukebox.WaitForScreenText("NOW PLAYING: AFTER", 30s));
    ASSERT_EQ(jukebox.WaitForExit(30s), 0);

    auto expected = run.before;
    expected["RACE.CMF"] = "saved meanwhile";
    EXPECT_EQ(run.area.Contents(), expected);
}

// The processes whose working directory is directory (the jukebox's commands).
int ProcessesIn(const std::filesystem::path& directory)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::error_code unreadable;
        const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", unreadable);
        if (!unreadable && cwd == directory) ++count;
    }
    return count;
}

// A run killed outright leaves its work files behind. Its companions end with it, and the next
// run removes what the record of the dead run proves unchanged, plays normally and leaves the
// directory as it was before the first.
TEST(JukeboxEndToEnd, ARunThatDiedIsCleanedUpByTheNext)
{
    struct DeathCase {
        const char* what;
        std::vector<Key> keys; // after the song grid shows
        const char* wait_for;
        std::set<std::string> left;
    };
    const DeathCase cases[] = {
        {"in the song picker", {}, "ARROW KEYS MOVE", {"SONGS.ZIP", "notes.txt", "PLAYER.LST"}},
        {"while a song plays",
         {Key::Enter, Key::Esc},
         "NOW PLAYING: LONG",
         {"SONGS.ZIP", "notes.txt", "PLAYER.LST", "LONG.CMF"}},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        WorkArea state;
        const std::string state_home = "XDG_STATE_HOME=" + state.Path().string();
        PlaybackRun run({{"LONG.CMF", 120s}, {"SHORT.CMF", 1s}}, {state_home});
        auto& first = *run.jukebox;
        for (const Key key : test_case.keys)
            first.Press(key);
        ASSERT_TRUE(first.WaitForScreenText(test_case.wait_for));
        first.Signal(SIGKILL);
        ASSERT_TRUE(first.WaitForExit(10s).has_value());
        EXPECT_EQ(run.area.FileNames(), test_case.left);
        // The player (or the shell) sees the jukebox gone and ends.
        for (int wait = 0; wait < 100 && ProcessesIn(run.area.Path()) > 0; ++wait)
            std::this_thread::sleep_for(50ms);
        EXPECT_EQ(ProcessesIn(run.area.Path()), 0);

        PtySession second(BinDir() / "jukebox", run.area.Path(), PtySize{},
                          {"SDL_AUDIODRIVER=dummy", state_home});
        ASSERT_TRUE(second.WaitForScreenText("PRESS ANY KEY"))
            << Describe(second.Screen().TopLeftScreen());
        for (const std::string& name : test_case.left) {
            const bool work_file = run.before.count(name) == 0;
            EXPECT_EQ(second.Screen().Contains("REMOVED " + name +
                                               ", LEFT BEHIND BY A RUN THAT DID NOT END"),
                      work_file)
                << name;
        }
        second.Type("x");
        ASSERT_TRUE(second.WaitForScreenText("SONG FILE"))
            << Describe(second.Screen().TopLeftScreen());
        second.Press(Key::Enter);
        ASSERT_TRUE(second.WaitForScreenText("ARROW KEYS MOVE"));
        second.Press({Key::Down, Key::Enter, Key::Esc});
        ASSERT_EQ(second.WaitForExit(30s), 0);
        EXPECT_EQ(run.area.Contents(), run.before);
        EXPECT_TRUE(std::filesystem::is_empty(state.Path() / "jukebox"));
    }
}

// Killed in the archive picker, the run has nothing left there (the listing is erased before
// the grid shows): the next run starts at once, and no record is left over.
TEST(JukeboxEndToEnd, ARunKilledInTheArchivePickerLeavesNothingForTheNext)
{
    WorkArea state;
    WorkArea area;
    WriteZip(area.Path() / "SONGS.ZIP", {{"SHORT.CMF", MakeTestSong(1s)}});
    const auto before = area.Contents();
    const std::vector<std::string> environment = {"SDL_AUDIODRIVER=dummy",
                                                  "XDG_STATE_HOME=" + state.Path().string()};
    {
        PtySession first(BinDir() / "jukebox", area.Path(), PtySize{}, environment);
        ASSERT_TRUE(first.WaitForScreenText("SONG FILE", 20s));
        first.Signal(SIGKILL);
        ASSERT_TRUE(first.WaitForExit(10s).has_value());
    }
    EXPECT_EQ(area.Contents(), before);
    PtySession second(BinDir() / "jukebox", area.Path(), PtySize{}, environment);
    ASSERT_TRUE(second.WaitForScreenText("SONG FILE", 20s));
    EXPECT_FALSE(second.Screen().Contains("REMOVED"));
    second.Press({Key::Enter});
    ASSERT_TRUE(second.WaitForScreenText("ARROW KEYS MOVE", 20s));
    second.Press({Key::Enter, Key::Esc});
    ASSERT_EQ(second.WaitForExit(30s), 0);
    EXPECT_EQ(area.Contents(), before);
    EXPECT_TRUE(std::filesystem::is_empty(state.Path() / "jukebox"));
}

// The record proves nothing of a file the user put there: it is refused as before.
TEST(JukeboxEndToEnd, AUsersOwnWorkFileNameIsStillRefused)
{
    WorkArea state;
    WorkArea area;
    area.Write("PLAYER.LST", "the user's own\n");
    const auto before = area.Contents();
    PtySession jukebox(BinDir() / "jukebox", area.Path(), PtySize{},
                       {"SDL_AUDIODRIVER=dummy", "XDG_STATE_HOME=" + state.Path().string()});
    ASSERT_TRUE(jukebox.WaitForScreenText("THE FILE PLAYER.LST IS IN THE WAY"));
    jukebox.Type("x");
    ASSERT_EQ(jukebox.WaitForExit(10s), 0);
    EXPECT_EQ(area.Contents(), before);
}

// The jukebox as a user without the power to override permissions: as root (CI runs as root,
// which a 0555 directory does not stop), without CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and
// CAP_FOWNER. Empty, with the reason in why_not, when even that is refused here.
std::vector<std::string> WithoutOverridePower(std::string& why_not)
{
    if (::geteuid() != 0) return {(BinDir() / "jukebox").string()};
    const std::vector<std::string> drop = {"--inh-caps=-dac_override,-dac_read_search,-fowner",
                                           "--bounding-set=-dac_override,-dac_read_search,-fowner"};
    const std::string probe = "setpriv " + drop[0] + " " + drop[1] + " true >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        why_not = "setpriv cannot drop the capabilities that override permissions here";
        return {};
    }
    std::vector<std::string> command = {"/usr/bin/setpriv"};
    command.insert(command.end(), drop.begin(), drop.end());
    command.push_back((BinDir() / "jukebox").string());
    return command;
}

// A music directory that cannot be written (mode 0555) is played from a private area of links:
// the same names on the screens, the songs played, the directory byte for byte unchanged and no
// private area left. Where not even the area can be made (here: the directory cannot be listed),
// one line, a key and the end.
TEST(JukeboxEndToEnd, PlaysAReadOnlyDirectoryFromAPrivateAreaAndWritesNothingThere)
{
    std::string why_not;
    const std::vector<std::string> command = WithoutOverridePower(why_not);
    if (command.empty()) GTEST_SKIP() << why_not;
    const std::vector<std::string> arguments(command.begin() + 1, command.end());

    WorkArea music;
    WorkArea runtime;
    WorkArea state;
    WriteZip(music.Path() / "My Songs.zip", {{"SHORT.CMF", MakeTestSong(1s)}});
    music.Write("PLAYER.LST", "the user's own, never in the way here\n");
    const auto before = music.Contents();
    const std::vector<std::string> environment = {"SDL_AUDIODRIVER=dummy",
                                                  "XDG_RUNTIME_DIR=" + runtime.Path().string(),
                                                  "XDG_STATE_HOME=" + state.Path().string()};
    namespace fs = std::filesystem;
    for (const auto mode : {fs::perms(0555), fs::perms(0111)}) {
        const bool listable = mode == fs::perms(0555);
        SCOPED_TRACE(listable ? "0555" : "0111");
        fs::permissions(music.Path(), mode);
        {
            PtySession jukebox(command.front(), music.Path(), PtySize{}, environment, arguments);
            if (listable) {
                ASSERT_TRUE(jukebox.WaitForScreenText("MYSONG~1", 20s))
                    << Describe(jukebox.Screen().TopLeftScreen());
                jukebox.Press(Key::Enter);
                ASSERT_TRUE(jukebox.WaitForScreenText("ARROW KEYS MOVE", 20s));
                EXPECT_TRUE(jukebox.Screen().Contains("SHORT"));
                jukebox.Press({Key::Enter, Key::Esc});
                ASSERT_TRUE(jukebox.WaitForScreenText("NOW PLAYING: SHORT", 20s));
                EXPECT_FALSE(fs::is_empty(runtime.Path())); // the private area, while it plays
            } else {
                ASSERT_TRUE(jukebox.WaitForScreenText("THIS DIRECTORY CANNOT BE WRITTEN", 20s))
                    << Describe(jukebox.Screen().TopLeftScreen());
                jukebox.Type("x");
            }
            EXPECT_EQ(jukebox.WaitForExit(30s), 0);
            EXPECT_TRUE(jukebox.TerminalRestored());
        }
        fs::permissions(music.Path(), fs::perms(0755));
        EXPECT_EQ(music.Contents(), before);
        EXPECT_TRUE(fs::is_empty(runtime.Path()));
    }

    // A signal removes the private area too.
    fs::permissions(music.Path(), fs::perms(0555));
    {
        PtySession jukebox(command.front(), music.Path(), PtySize{}, environment, arguments);
        ASSERT_TRUE(jukebox.WaitForScreenText("MYSONG~1", 20s));
        EXPECT_FALSE(fs::is_empty(runtime.Path()));
        jukebox.Signal(SIGTERM);
        EXPECT_TRUE(jukebox.WaitForExit(10s).has_value());
    }
    fs::permissions(music.Path(), fs::perms(0755));
    EXPECT_EQ(music.Contents(), before);
    EXPECT_TRUE(fs::is_empty(runtime.Path()));
}

// Under the notice the user cannot see the grid, so a key moves nothing until the window is
// big enough again; then it is acted on. The screen model is watched through its dump file.
TEST(JukeboxEndToEnd, AKeyPressedUnderTheNoticeMovesNothingUntilTheWindowIsBigEnough)
{
    WorkArea area;
    WorkArea dump_folder;
    const auto dump = (dump_folder.Path() / "screen").string();
    const auto song = MakeTestSong(1s);
    WriteZip(area.Path() / "FIRST.ZIP", {{"JAZZ.CMF", song}});
    WriteZip(area.Path() / "SECOND.ZIP", {{"BLUES.CMF", song}});
    std::vector<std::string> environment = NoAudio();
    environment.push_back("JUKEBOX_SCREEN_DUMP=" + dump);
    PtySession jukebox(BinDir() / "jukebox", area.Path(), {}, environment);
    ASSERT_TRUE(jukebox.WaitForScreenText("SONG FILE"));

    jukebox.Resize({.columns = 60, .rows = 20});
    ASSERT_TRUE(jukebox.WaitForScreenText("80x25"));
    jukebox.Press(Key::Down);
    std::this_thread::sleep_for(500ms);
    const auto held = ReadScreenDump(dump);
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(ShowsAt(held->screen, 7, 5, "FIRST", Highlight));
    EXPECT_TRUE(ShowsAt(held->screen, 8, 5, "SECOND", Plain));
    EXPECT_TRUE(jukebox.Screen().Contains("80x25"));

    jukebox.Resize({.columns = 80, .rows = 25});
    EXPECT_TRUE(WaitUntil(jukebox, [](const ScreenModel& screen) {
        return ShowsAt(screen, 7, 5, "FIRST", Plain) && ShowsAt(screen, 8, 5, "SECOND", Highlight);
    })) << Describe(jukebox.Screen().TopLeftScreen());
    jukebox.Signal(SIGTERM);
    EXPECT_TRUE(jukebox.WaitForExit(10s).has_value());
    EXPECT_TRUE(jukebox.TerminalRestored());
    EXPECT_EQ(area.FileNames(), (std::set<std::string>{"FIRST.ZIP", "SECOND.ZIP"}));
}

// A terminal that cannot move its cursor: one line on stderr, status 1, the directory untouched.
TEST(JukeboxEndToEnd, ADumbTerminalGetsOneLineAndStatusOne)
{
    WorkArea area;
    WriteZip(area.Path() / "SONGS.ZIP", {{"JAZZ.CMF", MakeTestSong(1s)}});
    const auto before = area.Contents();
    PtySession jukebox(BinDir() / "jukebox", area.Path(), {}, {"TERM=dumb"});
    ASSERT_EQ(jukebox.WaitForExit(10s), 1);
    const std::string said = jukebox.Output();
    EXPECT_EQ(said.rfind("jukebox: TERM=dumb names a terminal that cannot move its cursor", 0), 0u)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said; // one line, and nothing drawn
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
    EXPECT_EQ(area.Contents(), before);
    EXPECT_TRUE(jukebox.TerminalRestored());
}

// With standard output not a terminal nothing is drawn, so TERM does not matter: the run is the
// same as ever (here it ends as the input, none, runs out).
TEST(JukeboxEndToEnd, ADumbTermWithOutputNotATerminalRunsAsEver)
{
    WorkArea area;
    WriteZip(area.Path() / "SONGS.ZIP", {{"JAZZ.CMF", MakeTestSong(1s)}});
    const auto before = area.Contents();
    const ProgramRun run = RunProgram({.program = BinDir() / "jukebox",
                                       .directory = area.Path(),
                                       .environment = {"TERM=dumb", "SDL_AUDIODRIVER=dummy"}});
    EXPECT_EQ(run.exit_status, 0) << run.signal;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(area.Contents(), before);
}

// A terminal whose entry has no colours gets no colour codes; the highlight is reverse video.
TEST(JukeboxEndToEnd, ATerminalWithoutColoursStillShowsTheHighlight)
{
    WorkArea area;
    const auto song = MakeTestSong(1s);
    WriteZip(area.Path() / "FIRST.ZIP", {{"JAZZ.CMF", song}});
    WriteZip(area.Path() / "SECOND.ZIP", {{"BLUES.CMF", song}});
    PtySession jukebox(BinDir() / "jukebox", area.Path(), {}, {"TERM=vt100"});
    ASSERT_TRUE(jukebox.WaitForScreenText("SONG FILE"));
    jukebox.Press(Key::Down);
    EXPECT_TRUE(WaitUntil(jukebox, [](const ScreenModel& screen) {
        return ShowsAt(screen, 7, 5, "FIRST", Plain) && ShowsAt(screen, 8, 5, "SECOND", Highlight);
    })) << Describe(jukebox.Screen().TopLeftScreen());
    const std::string& sent = jukebox.Output();
    for (const std::string_view colour : {"\x1b[3", "\x1b[4", "\x1b[9", "\x1b[10", ";3", ";4"}) {
        for (std::size_t at = sent.find(colour); at != std::string::npos;
             at = sent.find(colour, at + 1)) {
            // A cursor move may hold the same digits: only a code ending in "m" is a colour.
            const std::size_t end = sent.find_first_not_of("0123456789;", at + colour.size());
            EXPECT_FALSE(end != std::string::npos && sent[end] == 'm')
                << sent.substr(at, end - at + 1);
        }
    }
    jukebox.Signal(SIGTERM);
    EXPECT_TRUE(jukebox.WaitForExit(10s).has_value());
    EXPECT_TRUE(jukebox.TerminalRestored());
}

// The playback screen as the jukebox holds it while the song of that padded name plays.
ScreenModel PlaybackScreen(const std::string& padded_name)
{
    ScreenModel screen = Picture("TRUVONE1.PIC");
    Put(screen, 24, 32, "ESC = NEXT SONG", Yellow);
    Put(screen, 15, 30, "NOW PLAYING: " + padded_name + "        ", Plain);
    return screen;
}

// Without a sound device the player's one line under /Q stands after the now-playing text,
// inside the frame: the playback screen cell for cell.
TEST(JukeboxEndToEnd, ThePlaybackScreenWithoutASoundDeviceKeepsItsFrame)
{
    PlaybackRun run({{"LONG.CMF", 120s}});
    auto& jukebox = *run.jukebox;
    jukebox.Press({Key::Enter, Key::Esc});
    ScreenModel expected = PlaybackScreen("LONG    ");
    Put(expected, 15, 59, "playcmf: no sound", Plain);
    ASSERT_TRUE(WaitUntil(
        jukebox, [&](const ScreenModel& screen) { return screen.bytes == expected.bytes; }))
        << "expected:\n"
        << Describe(expected) << "shown:\n"
        << Describe(jukebox.Screen().TopLeftScreen());
    std::this_thread::sleep_for(300ms);
    jukebox.Press(Key::Esc);
    ASSERT_EQ(jukebox.WaitForExit(30s), 0);
    EXPECT_EQ(run.area.Contents(), run.before);
}

// Made small during a song, the window shows the notice; the player still has the keys, so Esc
// goes on with the next song meanwhile; grown again, it shows the whole playback screen.
TEST(JukeboxEndToEnd, AWindowMadeSmallDuringASongShowsTheNoticeAndGrownAgainTheWholeScreen)
{
    PlaybackRun run({{"LONG.CMF", 120s}, {"NEXT.CMF", 120s}}, DeviceIntoNowhere());
    auto& jukebox = *run.jukebox;
    jukebox.Press({Key::Enter, Key::Down, Key::Enter, Key::Esc});
    const ScreenModel first = PlaybackScreen("LONG    ");
    ASSERT_TRUE(WaitUntil(jukebox, [&](const ScreenModel& screen) {
        return screen.bytes == first.bytes;
    })) << Describe(jukebox.Screen().TopLeftScreen());

    jukebox.Resize({.columns = 60, .rows = 20});
    ASSERT_TRUE(jukebox.WaitForScreenText("80x25"));
    EXPECT_FALSE(jukebox.Screen().Contains("NOW PLAYING"));
    std::this_thread::sleep_for(300ms); // the player is reading the keyboard by now
    jukebox.Press(Key::Esc);
    // Meanwhile the next song is extracted and starts: none of it reaches the small window.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(jukebox.Screen().Contains("80x25"));
    EXPECT_FALSE(jukebox.Screen().Contains("NOW PLAYING"));

    jukebox.Resize({.columns = 80, .rows = 25});
    const ScreenModel next = PlaybackScreen("NEXT    ");
    ASSERT_TRUE(
        WaitUntil(jukebox, [&](const ScreenModel& screen) { return screen.bytes == next.bytes; }))
        << "expected:\n"
        << Describe(next) << "shown:\n"
        << Describe(jukebox.Screen().TopLeftScreen());
    EXPECT_TRUE(jukebox.Screen().CursorVisible()); // after the name's eight blanks
    EXPECT_EQ(jukebox.Screen().CursorRow(), 15);
    EXPECT_EQ(jukebox.Screen().CursorColumn(), 59);

    std::this_thread::sleep_for(300ms);
    jukebox.Press(Key::Esc);
    ASSERT_EQ(jukebox.WaitForExit(30s), 0);
    EXPECT_EQ(jukebox.Screen().TopLeftScreen().bytes, Picture("TRUVONEX.PIC").bytes);
    EXPECT_EQ(run.area.Contents(), run.before);
    EXPECT_TRUE(jukebox.TerminalRestored());
}

// A run that ends while the window is too small leaves it empty, the closing picture not drawn
// into it, with the cursor at the start of a fresh line.
TEST(JukeboxEndToEnd, ARunThatEndsInASmallWindowLeavesItEmptyForTheShell)
{
    PlaybackRun run({{"LONG.CMF", 120s}});
    auto& jukebox = *run.jukebox;
    jukebox.Press({Key::Enter, Key::Esc});
    ASSERT_TRUE(jukebox.WaitForScreenText("NOW PLAYING: LONG"));
    jukebox.Resize({.columns = 60, .rows = 20});
    ASSERT_TRUE(jukebox.WaitForScreenText("80x25"));
    std::this_thread::sleep_for(300ms);
    jukebox.Press(Key::Esc);
    ASSERT_EQ(jukebox.WaitForExit(30s), 0);

    const TerminalEmulator& screen = jukebox.Screen();
    for (int row = 1; row <= 20; ++row)
        EXPECT_EQ(screen.RowText(row), std::string(60, ' ')) << row;
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_EQ(screen.CursorColumn(), 1);
    EXPECT_TRUE(jukebox.TerminalRestored());
    EXPECT_EQ(run.area.Contents(), run.before);
}

} // namespace
