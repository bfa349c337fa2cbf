// tests/tools/player/playcmf_terminal_test.cpp: playcmf on a terminal: Esc and q stop it, an
// arrow key does not, and the terminal is given back however it ends.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/cmf_writer.h"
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

TEST_F(PlayerOnTerminal, QuietPlayWritesNothingAndStopsOnEsc)
{
    PtySession player = Start({"/Q", "LONG"});
    player.Pump(500ms);
    player.Press(Key::Esc);
    EXPECT_EQ(player.WaitForExit(10s), 0);
    EXPECT_EQ(player.Output(), "");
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

} // namespace
