// tests/e2e/leaving_test.cpp: the ways out of a running jukebox, in a pseudo-terminal with the
// real programs: Ctrl-C from every key wait and during a song ends the run by SIGINT with the
// directory and the terminal as they were before; Ctrl-Z and fg from an interactive bash stop and
// continue it, the song's player with it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

// An interactive bash in a pseudo-terminal, in the music directory, with a prompt of its own.
class ShellSession {
public:
    explicit ShellSession(const std::filesystem::path& directory)
        : bash_("/bin/bash", directory, {},
                {"SDL_AUDIODRIVER=dummy", "PS1=JBSH$ ", "INPUTRC=/dev/null", "HISTFILE=/dev/null"},
                {"--norc", "--noprofile", "-i"})
    {
        EXPECT_TRUE(bash_.WaitForScreenText("JBSH$"));
    }
    PtySession& Pty() { return bash_; }
    void Line(const std::string& line) { bash_.Type(line + "\r"); }
    // The row where the text stands on the screen, if it does.
    std::optional<int> RowOf(std::string_view text)
    {
        const TerminalEmulator& screen = bash_.Screen();
        for (int row = 1; row <= 25; ++row)
            if (screen.RowText(row).find(text) != std::string::npos) return row;
        return std::nullopt;
    }
    // Reads output until the test holds, or the time is up.
    bool WaitUntil(const std::function<bool()>& test, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!test()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            bash_.Pump(50ms);
        }
        return true;
    }
    // The state letter of the session's process of that name ('T' stopped), from /proc.
    std::optional<char> StateOf(const std::string& name)
    {
        const auto process = Find(name);
        if (!process) return std::nullopt;
        return process->second;
    }
    pid_t PidOf(const std::string& name) { return Find(name).value_or(std::pair{0, 0}).first; }

private:
    std::optional<std::pair<pid_t, char>> Find(const std::string& name)
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            const auto open = text.find('('), close = text.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            if (text.substr(open + 1, close - open - 1) != name) continue;
            char state = 0;
            long parent = 0, group = 0, session = 0;
            if (std::sscanf(text.c_str() + close + 1, " %c %ld %ld %ld", &state, &parent, &group,
                            &session) == 4 &&
                session == bash_.Pid())
                return std::pair{static_cast<pid_t>(std::stol(pid)), state};
        }
        return std::nullopt;
    }

    PtySession bash_;
};

// Ctrl-Z gives the terminal back to bash with the cursor below the screen (bash's lines come
// there, not inside the picture); fg redraws the whole screen, and the keys are the jukebox's
// again.
TEST(Leaving, CtrlZStopsThePickerAndFgRedrawsTheWholeScreen)
{
    WorkArea area;
    WriteZip(area.Path() / "FIRST.ZIP", {{"JAZZ.CMF", MakeTestSong(1s)}});
    WriteZip(area.Path() / "SECOND.ZIP", {{"BLUES.CMF", MakeTestSong(1s)}});
    const auto before = area.Contents();
    ShellSession shell(area.Path());
    shell.Line((BinDir() / "jukebox").string());
    ASSERT_TRUE(shell.Pty().WaitForScreenText("SONG FILE"));

    shell.Pty().Type("\x1a");
    ASSERT_TRUE(shell.Pty().WaitForScreenText("Stopped"));
    EXPECT_GE(shell.RowOf("Stopped").value_or(0), 23) << shell.Pty().Screen().Picture();
    EXPECT_EQ(shell.StateOf("jukebox"), 'T');

    shell.Line("fg");
    ASSERT_TRUE(shell.WaitUntil([&] {
        return !shell.RowOf("JBSH") && !shell.RowOf("Stopped") && shell.RowOf("SONG FILE") &&
               shell.RowOf("ENTER = SELECT ZIP FILE");
    })) << shell.Pty().Screen().Picture();
    shell.Pty().Press(Key::Down);
    EXPECT_TRUE(shell.WaitUntil([&] { return shell.Pty().Screen().Attribute(8, 5) == 0x70; }))
        << shell.Pty().Screen().Picture();

    shell.Pty().Type("\x03");
    ASSERT_TRUE(shell.Pty().WaitForScreenText("JBSH$"));
    shell.Line("echo status=$?");
    EXPECT_TRUE(shell.Pty().WaitForScreenText("status=130"));
    EXPECT_EQ(area.Contents(), before);
}

// During a song Ctrl-Z stops the player with the jukebox, and fg continues both: the playback
// screen is drawn again whole, and the song's Esc still goes on with the next song.
TEST(Leaving, CtrlZDuringASongStopsThePlayerTooAndFgGoesOn)
{
    WorkArea area;
    WriteZip(area.Path() / "SONGS.ZIP",
             {{"LONG.CMF", MakeTestSong(120s)}, {"SHORT.CMF", MakeTestSong(1s)}});
    const auto before = area.Contents();
    ShellSession shell(area.Path());
    shell.Line((BinDir() / "jukebox").string());
    ASSERT_TRUE(shell.Pty().WaitForScreenText("SONG FILE"));
    shell.Pty().Press(Key::Enter);
    ASSERT_TRUE(shell.Pty().WaitForScreenText("ARROW KEYS MOVE"));
    shell.Pty().Press({Key::Enter, Key::Down, Key::Enter, Key::Esc});
    ASSERT_TRUE(shell.Pty().WaitForScreenText("NOW PLAYING: LONG"));
    std::this_thread::sleep_for(300ms); // the player has the terminal by now

    shell.Pty().Type("\x1a");
    ASSERT_TRUE(shell.Pty().WaitForScreenText("Stopped"));
    EXPECT_GE(shell.RowOf("Stopped").value_or(0), 23) << shell.Pty().Screen().Picture();
    EXPECT_TRUE(shell.WaitUntil(
        [&] { return shell.StateOf("jukebox") == 'T' && shell.StateOf("playcmf") == 'T'; }));

    shell.Line("fg");
    ASSERT_TRUE(shell.WaitUntil([&] {
        return !shell.RowOf("JBSH") && !shell.RowOf("Stopped") &&
               shell.RowOf("NOW PLAYING: LONG") && shell.RowOf("ESC = NEXT SONG");
    })) << shell.Pty().Screen().Picture();
    EXPECT_TRUE(shell.WaitUntil([&] { return shell.StateOf("playcmf") != 'T'; }));

    // Stopped from outside alone and continued by fg, the jukebox hands the player the terminal
    // again: the player never stays stopped, and its keys still work.
    kill(shell.PidOf("jukebox"), SIGSTOP);
    ASSERT_TRUE(shell.WaitUntil([&] { return shell.RowOf("Stopped").has_value(); }));
    shell.Line("fg");
    ASSERT_TRUE(shell.WaitUntil([&] { return shell.StateOf("jukebox") != 'T'; }));
    std::this_thread::sleep_for(500ms);
    shell.Pty().Press(Key::Esc);
    EXPECT_TRUE(shell.Pty().WaitForScreenText("NOW PLAYING: SHORT", 20s));
    ASSERT_TRUE(shell.Pty().WaitForScreenText("JBSH$", 20s));
    shell.Line("echo status=$?");
    EXPECT_TRUE(shell.Pty().WaitForScreenText("status=0"));
    EXPECT_EQ(area.Contents(), before);
}

} // namespace
