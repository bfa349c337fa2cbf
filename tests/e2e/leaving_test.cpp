// tests/e2e/leaving_test.cpp: the ways out of a running jukebox, in a pseudo-terminal with the
// real programs: Ctrl-C from every key wait and during a song ends the run by SIGINT with the
// directory and the terminal as they were before.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/cmf_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/work_area.h"
#include "tests/support/zip_writer.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view CtrlC = "\x03";

std::vector<std::string> NoAudio()
{
    return {"SDL_AUDIODRIVER=dummy"};
}

struct Interruption {
    const char* where;
    PtySize size;
    std::function<void(PtySession&)> reach; // brings the run to the wait
};

void ToTheSongPicker(PtySession& jukebox)
{
    ASSERT_TRUE(jukebox.WaitForScreenText("SONG FILE"));
    jukebox.Press(Key::Enter);
}

TEST(Leaving, CtrlCFromEveryWaitEndsTheRunBySigintAndLeavesAllAsItWas)
{
    const Interruption cases[] = {
        {"the archive picker",
         {},
         [](PtySession& jukebox) { ASSERT_TRUE(jukebox.WaitForScreenText("SONG FILE")); }},
        {"the song picker",
         {},
         [](PtySession& jukebox) {
             ToTheSongPicker(jukebox);
             ASSERT_TRUE(jukebox.WaitForScreenText("ARROW KEYS MOVE"));
         }},
        {"the notice of a window of 80x24",
         {.columns = 80, .rows = 24},
         [](PtySession& jukebox) {
             ASSERT_TRUE(jukebox.WaitForScreenText(
                 "Please make this window at least 80x25, or press Ctrl-C to leave."));
         }},
        {"an error prompt (an archive without songs)",
         {},
         [](PtySession& jukebox) {
             ASSERT_TRUE(jukebox.WaitForScreenText("SONG FILE"));
             jukebox.Press({Key::Down, Key::Enter}); // EMPTY.ZIP, after BIG.ZIP
             ASSERT_TRUE(jukebox.WaitForScreenText("PRESS ANY KEY TO CONTINUE"));
         }},
        {"a song",
         {},
         [](PtySession& jukebox) {
             ToTheSongPicker(jukebox);
             ASSERT_TRUE(jukebox.WaitForScreenText("ARROW KEYS MOVE"));
             jukebox.Press({Key::Enter, Key::Esc});
             ASSERT_TRUE(jukebox.WaitForScreenText("NOW PLAYING: LONG"));
             std::this_thread::sleep_for(300ms); // the player has the terminal by now
         }},
    };
    for (const Interruption& test_case : cases) {
        SCOPED_TRACE(test_case.where);
        WorkArea area;
        WriteZip(area.Path() / "BIG.ZIP", {{"LONG.CMF", MakeTestSong(120s)}});
        WriteZip(area.Path() / "EMPTY.ZIP", {{"README.TXT", std::string_view("hi")}});
        area.Write("notes.txt", "the user's own file\n");
        const auto before = area.Contents();

        PtySession jukebox(BinDir() / "jukebox", area.Path(), test_case.size, NoAudio());
        test_case.reach(jukebox);
        if (testing::Test::HasFatalFailure()) return;
        jukebox.Type(CtrlC);
        ASSERT_EQ(jukebox.WaitForExit(10s), 128 + SIGINT);
        EXPECT_EQ(area.Contents(), before);
        EXPECT_TRUE(jukebox.TerminalRestored());
        // The cursor at the start of a fresh line, below the screen (which scrolled up one row
        // in a window of 25), or where the notice stood.
        const TerminalEmulator& screen = jukebox.Screen();
        EXPECT_EQ(screen.CursorColumn(), 1);
        EXPECT_EQ(screen.CursorRow(), test_case.size.rows == 25 ? 25 : 1) << screen.Picture();
        EXPECT_EQ(screen.RowText(screen.CursorRow()),
                  std::string(static_cast<std::size_t>(test_case.size.columns), ' '));
    }
}

// Without a terminal on standard input the bytes of Ctrl-C and Ctrl-Z are keys like any other,
// which the pickers pass over: the run ends as the input runs out.
TEST(Leaving, FromRedirectedInputCtrlCAndCtrlZAreKeys)
{
    WorkArea area;
    WriteZip(area.Path() / "SONGS.ZIP", {{"JAZZ.CMF", MakeTestSong(1s)}});
    const auto before = area.Contents();
    const ProgramRun run = RunProgram({.program = BinDir() / "jukebox",
                                       .directory = area.Path(),
                                       .environment = NoAudio(),
                                       .input = std::string("\x03\x1a\x03")});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(area.Contents(), before);
}

} // namespace
