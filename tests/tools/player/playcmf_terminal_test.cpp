// tests/tools/player/playcmf_terminal_test.cpp: playcmf on a terminal: Esc and q stop it, an
// arrow key does not, and the terminal is given back however it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "tests/support/cmf_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/work_area.h"
#include "tests/tools/player/player_test_support.h"

namespace {

using namespace std::chrono_literals;

// A song far longer than any test waits, in a scratch directory.
class PlayerOnTerminal : public testing::Test {
protected:
    void SetUp() override
    {
        const auto song = MakeTestSong(60s, {.title = "Long Song"});
        area_.Write("LONG.CMF", std::string(song.begin(), song.end()));
    }
    PtySession Start(std::vector<std::string> arguments)
    {
        return PtySession(PlayerProgram(), area_.Path(), {}, {"SDL_AUDIODRIVER=dummy"},
                          std::move(arguments));
    }
    // playcmf /Q SONG in the scratch directory, its keys from a terminal of its own.
    ProgramRun RunQuietPlayer(const char* song, ProgramCall call)
    {
        call.program = PlayerProgram();
        call.arguments = {"/Q", song};
        call.directory = area_.Path();
        call.environment = {"SDL_AUDIODRIVER=dummy"};
        call.time_limit = 30s;
        return RunProgram(call);
    }
    WorkArea area_;
};

TEST_F(PlayerOnTerminal, EscStopsAtOnceAndGivesTheTerminalBack)
{
    PtySession player = Start({"LONG"});
    ASSERT_TRUE(player.WaitForScreenText("Esc or q stops"));
    ASSERT_TRUE(player.WaitForScreenText("/ 1:00"));
    player.Press(Key::Esc);
    EXPECT_EQ(player.WaitForExit(10s), 0);
    EXPECT_TRUE(player.TerminalRestored());
}

// Ctrl-C from the terminal ends the player by SIGINT, so that a shell (or the jukebox) sees it
// was interrupted, with the terminal given back first.
TEST_F(PlayerOnTerminal, CtrlCEndsItBySigintWithTheTerminalGivenBack)
{
    PtySession player = Start({"LONG"});
    ASSERT_TRUE(player.WaitForScreenText("/ 1:00"));
    player.Type("\x03");
    EXPECT_EQ(player.WaitForExit(10s), 128 + SIGINT);
    EXPECT_TRUE(player.TerminalRestored());
}

// With no shell to continue it (the player leads its own session here), the system passes over
// the stop of Ctrl-Z: the player takes its raw mode again and plays on, its keys still working.
TEST_F(PlayerOnTerminal, CtrlZWithNobodyToContinueItPlaysOnInRawMode)
{
    PtySession player = Start({"LONG"});
    ASSERT_TRUE(player.WaitForScreenText("/ 1:00"));
    player.Type("\x1a");
    EXPECT_EQ(player.WaitForExit(500ms), std::nullopt);
    EXPECT_TRUE(player.InRawMode());
    player.Type("q");
    EXPECT_EQ(player.WaitForExit(10s), 0);
    EXPECT_TRUE(player.TerminalRestored());
}

TEST_F(PlayerOnTerminal, AnArrowKeyDoesNotStopTheSongButQDoes)
{
    PtySession player = Start({"LONG"});
    ASSERT_TRUE(player.WaitForScreenText("Esc or q stops"));
    player.Press({Key::Up, Key::Left, Key::F1});
    EXPECT_EQ(player.WaitForExit(500ms), std::nullopt); // still playing
    player.Type("q");
    EXPECT_EQ(player.WaitForExit(10s), 0);
    EXPECT_TRUE(player.TerminalRestored());
}

// In a window narrower than the whole line the bar shrinks, so that each redraw stays on the
// row it began on instead of starting a new one.
TEST_F(PlayerOnTerminal, TheProgressLineStaysOnOneRowOfANarrowWindow)
{
    PtySession player(PlayerProgram(), area_.Path(), {.columns = 40, .rows = 25},
                      {"SDL_AUDIODRIVER=dummy"}, {"LONG"});
    ASSERT_TRUE(player.WaitForScreenText("0:02 / 1:00"));
    int rows_with_time = 0;
    for (int row = 1; row <= 25; ++row) {
        const std::string text = player.Screen().RowText(row);
        if (text.find("/ 1:00") == std::string::npos) continue;
        ++rows_with_time;
        EXPECT_NE(text.find("] "), std::string::npos) << player.Screen().Picture();
    }
    EXPECT_EQ(rows_with_time, 1) << player.Screen().Picture();
    player.Press(Key::Esc);
    EXPECT_EQ(player.WaitForExit(10s), 0);
}

// On a terminal each song shows its header's texts, those that are there, and its progress.
TEST_F(PlayerOnTerminal, ShowsTheHeadersTextsOnlyWherePresent)
{
    area_.Write("TITLED.CMF",
                AsText(MakeTestSong(60s, {.title = "Night Train", .remarks = "For the test"})));
    PtySession player = Start({"TITLED"});
    ASSERT_TRUE(player.WaitForScreenText("Playing TITLED.CMF (Creative Music File)"));
    ASSERT_TRUE(player.WaitForScreenText("Title:    Night Train"));
    ASSERT_TRUE(player.WaitForScreenText("Remarks:  For the test"));
    ASSERT_TRUE(player.WaitForScreenText("/ 1:00  ["));
    EXPECT_EQ(player.Output().find("Composer"), std::string::npos) << player.Screen().Picture();
    player.Press(Key::Esc);
    EXPECT_EQ(player.WaitForExit(10s), 0);
}

// A song piped in: standard input holds the song, so the keys come from the terminal itself.
TEST_F(PlayerOnTerminal, TakesTheKeysFromTheTerminalWhenTheSongIsPipedIn)
{
    PtySession player("/bin/sh", area_.Path(), {}, {"SDL_AUDIODRIVER=dummy"},
                      {"-c", "cat LONG.CMF | exec \"$0\" -", PlayerProgram().string()});
    ASSERT_TRUE(player.WaitForScreenText("Playing standard input (Creative Music File)"));
    ASSERT_TRUE(player.WaitForScreenText("Title:    Long Song"));
    ASSERT_TRUE(player.WaitForScreenText("Esc or q stops"));
    ASSERT_TRUE(player.WaitForScreenText("/ 1:00"));
    player.Press(Key::Esc);
    EXPECT_EQ(player.WaitForExit(10s), 0);
    EXPECT_TRUE(player.TerminalRestored());
}

TEST_F(PlayerOnTerminal, QuietPlayWritesOnlyTheMissingDevicesNoticeAndStopsOnEsc)
{
    PtySession player = Start({"/Q", "LONG"});
    player.Pump(500ms);
    player.Press(Key::Esc);
    EXPECT_EQ(player.WaitForExit(10s), 0);
    EXPECT_EQ(player.Output(), "playcmf: no sound\r\n");
    EXPECT_TRUE(player.TerminalRestored());
}

TEST_F(PlayerOnTerminal, GivesTheTerminalBackOnEverySignal)
{
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal_number));
        PtySession player = Start({"LONG"});
        ASSERT_TRUE(player.WaitForScreenText("Esc or q stops"));
        player.Signal(signal_number);
        EXPECT_EQ(player.WaitForExit(10s), 128 + signal_number);
        EXPECT_TRUE(player.TerminalRestored());
    }
}

// Stopped from outside and continued, the player has its raw mode again, though the shell had
// put the terminal back in its own mode meanwhile: q stops it at once.
TEST_F(PlayerOnTerminal, AContinueAfterAnOutsideStopGivesTheRawModeBack)
{
    PtySession player = Start({"LONG"});
    ASSERT_TRUE(player.WaitForScreenText("/ 1:00"));
    player.Signal(SIGSTOP);
    player.GiveBackModeBefore();
    player.Signal(SIGCONT);
    player.Pump(300ms); // it runs again before the key comes
    EXPECT_TRUE(player.InRawMode());
    player.Type("q");
    EXPECT_EQ(player.WaitForExit(10s), 0);
    EXPECT_TRUE(player.TerminalRestored());
}

// A player whose terminal hangs up without a SIGHUP reaching it (its parent was no interactive
// shell) stops, as nobody is left to stop it.
TEST_F(PlayerOnTerminal, StopsWhenItsTerminalGoesAway)
{
    const ProgramRun run = RunQuietPlayer("LONG", {.terminal = ProgramTerminal::Controlling,
                                                   .ignore_hang_up = true,
                                                   .while_running = [](RunningProgram& player) {
                                                       std::this_thread::sleep_for(500ms);
                                                       player.HangUp();
                                                   }});
    EXPECT_FALSE(run.timed_out) << "the player went on playing after its terminal went away";
    EXPECT_GE(run.exit_status, 0) << "ended by signal " << run.signal;
}

// "playcmf SONG &": a player in a background job of its terminal plays to the end without
// touching the terminal, where taking its keys would stop the job (SIGTTOU) at once.
TEST_F(PlayerOnTerminal, PlaysToTheEndInABackgroundJob)
{
    const auto song = MakeTestSong(300ms, {.title = "Short Song"});
    area_.Write("SHORT.CMF", std::string(song.begin(), song.end()));
    const ProgramRun run = RunQuietPlayer("SHORT", {.terminal = ProgramTerminal::BackgroundJob});
    ASSERT_FALSE(run.timed_out) << "the background player did not end";
    EXPECT_EQ(run.stopped_by, 0) << "the background player was stopped by its terminal";
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

// The jukebox that started the player is gone (its end of the link closed) while the terminal
// stays: the song stops and the player gives the terminal back the mode it found.
TEST_F(PlayerOnTerminal, StopsWhenTheJukeboxThatStartedItIsGone)
{
    int link[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, link), 0);
    const int kept = fcntl(link[1], F_DUPFD, 10); // inherited, as the jukebox hands it on
    close(link[1]);
    PtySession player(PlayerProgram(), area_.Path(), {},
                      {"SDL_AUDIODRIVER=dummy", "JUKEBOX_LINK_FD=" + std::to_string(kept)},
                      {"LONG"});
    close(kept);
    ASSERT_TRUE(player.WaitForScreenText("Long Song"));
    EXPECT_FALSE(player.WaitForExit(300ms).has_value());
    close(link[0]);
    EXPECT_EQ(player.WaitForExit(10s), 0);
    EXPECT_TRUE(player.TerminalRestored());
}

} // namespace
