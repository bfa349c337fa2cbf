// tests/tools/player/playcmf_view_test.cpp: standalone playcmf on a terminal: the live view of
// the chip's voices, redrawn whole after a resize and gone at the end; Space, the jumps and the
// volume; a pause that stops the clock and leaves the song's frames as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <regex>

#include "tests/support/cmf_writer.h"
#include "tests/support/pty_session.h"
#include "tests/support/work_area.h"
#include "tests/tools/player/player_test_support.h"

namespace {

using namespace std::chrono_literals;

// The rows of the view's voices: those below the heading, up to the first empty one.
std::vector<std::string> VoiceRowsOnScreen(const TerminalEmulator& screen, int rows)
{
    std::vector<std::string> voices;
    int row = 1;
    while (row <= rows && screen.RowText(row).find("Voice      Instrument") == std::string::npos)
        ++row;
    for (++row; row <= rows; ++row) {
        std::string text = screen.RowText(row);
        text.erase(text.find_last_not_of(' ') + 1);
        if (text.empty()) break;
        voices.push_back(text);
    }
    return voices;
}

bool AnyRowHolds(const std::vector<std::string>& rows, const std::string& text)
{
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

class PlayerView : public testing::Test {
protected:
    void SetUp() override
    {
        // Middle C held for 1.5 s, then a rest of 3 s.
        CmfSong held;
        held.title = "Held Note";
        held.events = {{0, {0x90, 60, 100}}, {144, {0x80, 60, 64}}, {288, {0xB0, 0x66, 0}}};
        area_.Write("HELD.CMF", AsText(CmfBytes(held)));
        // Rhythm mode: a bass drum and a hi-hat beside a melody.
        CmfSong rhythm = MakeTestCmfSong(20s, {.title = "Drums"});
        rhythm.events.insert(rhythm.events.begin(), {{0, {0xB0, 0x67, 1}}, {0, {0x9B, 36, 100}}});
        area_.Write("DRUMS.CMF", AsText(CmfBytes(rhythm)));
        area_.Write("LONG.CMF", AsText(MakeTestSong(60s, {.title = "Long Song"})));
    }
    PtySession Start(std::vector<std::string> arguments, PtySize size = {},
                     std::vector<std::string> environment = {"SDL_AUDIODRIVER=dummy"})
    {
        return PtySession(PlayerProgram(), area_.Path(), size, std::move(environment),
                          std::move(arguments));
    }
    // Reads output until the voices' rows pass the test.
    bool WaitForVoices(PtySession& player,
                       const std::function<bool(std::vector<std::string>)>& test, int rows = 25)
    {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            if (test(VoiceRowsOnScreen(player.Screen(), rows))) return true;
            player.Pump(20ms);
        }
        ADD_FAILURE() << player.Screen().Picture();
        return false;
    }
    WorkArea area_;
};

TEST_F(PlayerView, ShowsNineVoicesWithTheNoteWhileItSoundsAndBlankAfter)
{
    PtySession player = Start({"HELD"});
    ASSERT_TRUE(player.WaitForScreenText("Held Note"));
    ASSERT_TRUE(WaitForVoices(player, [](const auto& rows) { return AnyRowHolds(rows, "C-4"); }));
    const auto voices = VoiceRowsOnScreen(player.Screen(), 25);
    ASSERT_EQ(voices.size(), 9u) << player.Screen().Picture();
    for (int voice = 1; voice <= 9; ++voice)
        EXPECT_EQ(voices[static_cast<std::size_t>(voice - 1)].rfind(
                      "  " + std::to_string(voice) + " ", 0),
                  0u)
            << voices[static_cast<std::size_t>(voice - 1)];
    // The voice that holds it: its instrument, the note and a bar of its level.
    const auto sounding = std::find_if(voices.begin(), voices.end(), [](const std::string& row) {
        return row.find("C-4") != std::string::npos;
    });
    EXPECT_TRUE(std::regex_search(*sounding, std::regex(" 0  C-4   #{10,}$"))) << *sounding;
    ASSERT_TRUE(WaitForVoices(player, [](const auto& rows) {
        return rows.size() == 9 && !AnyRowHolds(rows, "C-4") && !AnyRowHolds(rows, "#");
    }));
    player.Type("q");
    EXPECT_EQ(player.WaitForExit(10s), 0);
}

TEST_F(PlayerView, ShowsSixVoicesAndFiveDrumsInRhythmMode)
{
    PtySession player = Start({"DRUMS"});
    ASSERT_TRUE(WaitForVoices(player, [](const auto& rows) {
        return rows.size() == 11 && AnyRowHolds(rows, "Bass drum");
    }));
    const auto voices = VoiceRowsOnScreen(player.Screen(), 25);
    const std::vector<std::string> drums = {"Bass drum", "Snare", "Tom-tom", "Cymbal", "Hi-hat"};
    for (std::size_t drum = 0; drum < drums.size(); ++drum)
        EXPECT_EQ(voices[6 + drum].rfind("  " + drums[drum], 0), 0u) << voices[6 + drum];
    EXPECT_FALSE(AnyRowHolds(voices, "  7 "));
    player.Type("q");
    EXPECT_EQ(player.WaitForExit(10s), 0);
}

// A resize draws every row again, the ones that did not change too; at the end the screen
// the terminal had before comes back, in the mode it had.
TEST_F(PlayerView, RedrawsWholeAfterAResizeAndIsGoneAtTheEnd)
{
    PtySession player = Start({"LONG"});
    ASSERT_TRUE(player.WaitForScreenText("Voice      Instrument"));
    EXPECT_TRUE(player.Screen().OnAlternateScreen());
    // The codes come from the terminal's own entry, the terminal library loaded for the view:
    // xterm's resets with "ESC ( B ESC [ m", where plain ANSI has "ESC [ 0 m".
    EXPECT_NE(player.Output().find("\x1b(B\x1b[m"), std::string::npos);
    player.Pump(300ms);
    const std::size_t before = player.Output().size();
    player.Resize({.columns = 100, .rows = 30});
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until &&
           player.Output().find("Voice      Instrument", before) == std::string::npos)
        player.Pump(20ms);
    const std::string after = player.Output().substr(before);
    EXPECT_NE(after.find("Voice      Instrument"), std::string::npos);
    EXPECT_NE(after.find("Playing LONG.CMF"), std::string::npos);
    EXPECT_NE(after.find("Esc or q stops"), std::string::npos);
    // The wider window gives the level bars the room.
    ASSERT_TRUE(WaitForVoices(
        player, [](const auto& rows) { return AnyRowHolds(rows, std::string(60, '#')); }, 30));
    player.Type("q");
    EXPECT_EQ(player.WaitForExit(10s), 0);
    EXPECT_FALSE(player.Screen().OnAlternateScreen());
    EXPECT_FALSE(player.Screen().Contains("Instrument")) << player.Screen().Picture();
    EXPECT_TRUE(player.TerminalRestored());
}

// Suspended, the player gives the terminal its own screen back; continued, it takes the view's
// screen again and draws it whole. (A session of its own, as here, has no shell to stop it:
// the system passes the stop over and the player goes on at once, as after a continue.)
TEST_F(PlayerView, ASuspendGivesTheScreenBackAndTheContinueDrawsTheViewAgain)
{
    PtySession player = Start({"LONG"});
    ASSERT_TRUE(player.WaitForScreenText("Voice      Instrument"));
    player.Pump(200ms);
    const std::size_t before = player.Output().size();
    player.Signal(SIGTSTP);
    auto output_since = [&](std::size_t from) {
        return player.Output().substr(std::min(from, player.Output().size()));
    };
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until &&
           output_since(before).find("\x1b[?1049l") == std::string::npos)
        player.Pump(20ms);
    const std::size_t left = player.Output().find("\x1b[?1049l", before);
    ASSERT_NE(left, std::string::npos) << "the view's screen was not given back";
    player.Signal(SIGCONT);
    while (std::chrono::steady_clock::now() < until &&
           output_since(left).find("Voice      Instrument") == std::string::npos)
        player.Pump(20ms);
    const std::string after = output_since(left);
    const std::size_t taken = after.find("\x1b[?1049h");
    ASSERT_NE(taken, std::string::npos) << "the view's screen was not taken again";
    EXPECT_NE(after.find("Voice      Instrument", taken), std::string::npos);
    EXPECT_NE(after.find("Playing LONG.CMF", taken), std::string::npos); // drawn whole
    EXPECT_TRUE(player.Screen().OnAlternateScreen());
    player.Type("q");
    EXPECT_EQ(player.WaitForExit(10s), 0);
    EXPECT_FALSE(player.Screen().OnAlternateScreen());
    EXPECT_TRUE(player.TerminalRestored());
}

TEST_F(PlayerView, ASmallTerminalKeepsTheOneLineAndShowsTheVolumeOnIt)
{
    PtySession player = Start({"--volume", "-10", "LONG"}, {.columns = 59, .rows = 30});
    ASSERT_TRUE(player.WaitForScreenText("Volume -10 dB"));
    EXPECT_FALSE(player.Screen().OnAlternateScreen());
    EXPECT_FALSE(player.Screen().Contains("Instrument"));
    player.Type("++");
    ASSERT_TRUE(player.WaitForScreenText("Volume -6 dB"));
    player.Type("--------------------");
    ASSERT_TRUE(player.WaitForScreenText("Volume muted"));
    player.Press(Key::Esc);
    EXPECT_EQ(player.WaitForExit(10s), 0);
    EXPECT_TRUE(player.TerminalRestored());
}

TEST_F(PlayerView, JumpsMoveTheClockAndPastTheEndGoOnWithTheNextSong)
{
    PtySession player = Start({"LONG", "HELD"});
    ASSERT_TRUE(player.WaitForScreenText("0:00 / 1:00"));
    player.Press({Key::PageDown, Key::Right});
    ASSERT_TRUE(player.WaitForScreenText("0:35 / 1:00"));
    player.Press(Key::Left);
    ASSERT_TRUE(player.WaitForScreenText("0:30 / 1:00"));
    player.Press(Key::Home);
    ASSERT_TRUE(player.WaitForScreenText("0:00 / 1:00"));
    // Before the start is the start; then 30 s and 60 s, the end of the song.
    player.Press({Key::PageUp, Key::PageDown, Key::PageDown});
    ASSERT_TRUE(player.WaitForScreenText("Held Note"));
    player.Type("q");
    EXPECT_EQ(player.WaitForExit(10s), 0);
}

// Through SDL's disk driver, a fake device that writes what it is handed to a file: a pause
// stops the clock and hands the device nothing; the device got the very frames of a render to
// a WAV file.
TEST_F(PlayerView, APauseStopsTheClockAndLeavesTheSongsFrames)
{
    area_.Write("SONG.CMF", AsText(MakeTestSong(2500ms)));
    const ProgramRun rendered = RunPlayer(area_.Path(), {"/Q", "--wav", "song.wav", "SONG"});
    ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
    const auto expected = WavSamples(area_.Read("song.wav"));
    const auto disk = area_.Path() / "disk.raw";
    PtySession player =
        Start({"SONG"}, {}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + disk.string()});
    ASSERT_TRUE(player.WaitForScreenText("0:01 / 0:02"));
    player.Type(" ");
    ASSERT_TRUE(player.WaitForScreenText("Paused"));
    player.Pump(300ms);
    const auto paused_size = std::filesystem::file_size(disk);
    player.Pump(1200ms);
    EXPECT_EQ(std::filesystem::file_size(disk), paused_size);
    EXPECT_TRUE(player.Screen().Contains("0:01 / 0:02  ")) << player.Screen().Picture();
    player.Type(" ");
    EXPECT_EQ(player.WaitForExit(10s), 0);

    const std::string bytes = area_.Read("disk.raw");
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
    // SDL hands the device silence before the start, as much as its thread has time for: the
    // sound is compared from its first frame that is not silent.
    auto from_the_sound = [](std::vector<std::int16_t> frames) {
        const auto first = std::find_if(frames.begin(), frames.end(),
                                        [](std::int16_t sample) { return sample != 0; });
        frames.erase(frames.begin(), frames.begin() + (first - frames.begin()) / 2 * 2);
        return frames;
    };
    samples = from_the_sound(samples);
    const auto song = from_the_sound(expected);
    ASSERT_GE(samples.size(), song.size());
    samples.resize(song.size());
    EXPECT_TRUE(samples == song);
}

} // namespace
