// tests/host/command_runner_test.cpp: RunCommand over scripted commands and a real console:
// the length limit, the choice of interpreter, start failures, and the command's output in the
// screen model.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "common/error_code.h"
#include "console/console.h"
#include "host/command_runner.h"
#include "tests/fakes/fake_exit_cleanup.h"
#include "tests/fakes/fake_process_runner.h"
#include "tests/fakes/recording_display.h"
#include "tests/fakes/scripted_keyboard.h"
#include "tests/support/failure_code.h"

namespace {

// Runs command lines through a CommandRunner wired to a real Console and a fake process runner,
// and checks what was started, what reached the screen and where the console ended up. A test
// builds a fresh rig, scripts the fake under the exact command line, calls RunCommand, then reads
// the recorded starts, the display's screen model or the console position. Scripts and refusals
// have to be in place before the call, because the fake plays them while RunCommand is running.
// Errors are caught by CodeOf, which gives nullopt when nothing was raised.
const std::string DefaultInterpreter = "/opt/jukebox/libexec/jukebox-shell";

// Member order matters: members are constructed in the order declared, so console comes after
// display and keys, and runner after the processes and console it is given. Moving runner up would
// hand it objects not yet constructed.
struct RunnerRig {
    // The default environment has no COMSPEC entry, so a rig made without arguments starts
    // DefaultInterpreter.
    explicit RunnerRig(std::vector<std::string> environment = {"PATH=/usr/bin", "HOME=/root"})
        : runner(processes, console, std::move(environment), DefaultInterpreter)
    {
    }
    RecordingDisplay display;
    ScriptedKeyboard keys;
    Console console{display, keys};
    FakeProcessRunner processes;
    CommandRunner runner;

    // Rows count from 1, as on the console, and the text comes back at full screen width; compare
    // it with Padded text or with a substring.
    std::string Row(int row) const { return display.RowText(row); }
};

std::string Padded(std::string text)
{
    // resize cuts as well as pads, so an expected text longer than a row would silently lose its
    // end.
    text.resize(ScreenColumns, ' ');
    return text;
}

TEST(CommandRunner, RunsALineOf124CharactersAndRefusesOneOf125WithoutStartingAnything)
{
    for (const std::size_t length : {std::size_t{124}, std::size_t{125}}) {
        SCOPED_TRACE(length);
        RunnerRig rig;
        // Counted after the rig is built, so that only what RunCommand itself shows can make a
        // difference.
        const int shows_before = rig.display.shows;
        // "ERASE " takes 6 characters, so 118 or 119 letters bring the line to exactly 124 or 125.
        const std::string line = "ERASE " + std::string(length - 6, 'A');
        const auto code = CodeOf([&] { rig.runner.RunCommand(line); });
        if (length == 124) {
            EXPECT_EQ(code, std::nullopt);
            EXPECT_EQ(rig.processes.CommandLines(), std::vector<std::string>{line});
        } else {
            EXPECT_EQ(code, ErrorCode::IllegalArgument);
            EXPECT_TRUE(rig.processes.Starts().empty());
            EXPECT_EQ(rig.display.shows, shows_before); // not even the cursor was shown
        }
    }
}

TEST(CommandRunner, HandsTheLineUnchangedAsOneArgumentAfterSlashCWithTheJukeboxEnvironment)
{
    const std::vector<std::string> environment = {"PATH=/bin", "LANG=C", "TERM=xterm"};
    RunnerRig rig(environment);
    // Leading, doubled and trailing blanks, a tab, a redirection and a byte above 127 would each
    // give away a runner that trims, splits, interprets or converts the line.
    const std::string line = "  dir\t*.zip >  zebl \xE9 ";
    rig.runner.RunCommand(line);
    // ASSERT rather than EXPECT, since front() on an empty list is undefined behaviour.
    ASSERT_EQ(rig.processes.Starts().size(), 1u);
    const ProgramStart& start = rig.processes.Starts().front();
    EXPECT_EQ(start.program, DefaultInterpreter);
    EXPECT_EQ(start.arguments, (std::vector<std::string>{"/C", line}));
    EXPECT_EQ(start.environment, environment);
}

TEST(CommandRunner, HandsAnEmptyLineOverAsAnEmptyTail)
{
    RunnerRig rig;
    rig.runner.RunCommand("");
    ASSERT_EQ(rig.processes.Starts().size(), 1u);
    // Not even "/C" is passed here, unlike for a line with text.
    EXPECT_TRUE(rig.processes.Starts().front().arguments.empty());
}

struct InterpreterCase {
    // Must hold at least one entry, because the first one labels the case in failure messages.
    std::vector<std::string> environment;
    std::string interpreter;
};

TEST(CommandRunner, TakesTheFirstEntryThatBeginsWithExactlyComspecEquals)
{
    // The match is case-sensitive and allows no blank before the name or before the equals sign.
    // With several entries the first exact one wins: "comspec=/a" is skipped, "/b" is taken and
    // "/c" is never reached. The value is the whole rest of the entry, further blanks and equals
    // signs included.
    const InterpreterCase cases[] = {
        {{"PATH=/bin"}, DefaultInterpreter},
        {{"COMSPEC=/bin/other-shell"}, "/bin/other-shell"},
        {{"comspec=/bin/other-shell"}, DefaultInterpreter},
        {{"Comspec=/bin/other-shell"}, DefaultInterpreter},
        {{"COMSPEC =/bin/other-shell"}, DefaultInterpreter},
        {{" COMSPEC=/bin/other-shell"}, DefaultInterpreter},
        {{"COMSPECS=/bin/other-shell"}, DefaultInterpreter},
        {{"COMSPEC"}, DefaultInterpreter},
        {{"comspec=/a", "COMSPEC=/b", "COMSPEC=/c"}, "/b"},
        {{"COMSPEC=/with blank/and=equals"}, "/with blank/and=equals"},
        {{"COMSPEC="}, ""},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.environment.front());
        RunnerRig rig(test_case.environment);
        rig.runner.RunCommand("DIR *.ZIP > ZEBL");
        ASSERT_EQ(rig.processes.Starts().size(), 1u);
        EXPECT_EQ(rig.processes.Starts().front().program, test_case.interpreter);
    }
}

TEST(CommandRunner, RaisesSevenWhenTheHostIsShortOfMemoryOrProcessesAndFiveForAnyOtherReason)
{
    // Only ENOMEM and EAGAIN, the shortages that may pass, map to OutOfMemory; the other four map
    // to IllegalArgument.
    const std::pair<int, ErrorCode> cases[] = {
        {ENOENT, ErrorCode::IllegalArgument},  {EACCES, ErrorCode::IllegalArgument},
        {ENOEXEC, ErrorCode::IllegalArgument}, {EISDIR, ErrorCode::IllegalArgument},
        {ENOMEM, ErrorCode::OutOfMemory},      {EAGAIN, ErrorCode::OutOfMemory},
    };
    for (const auto& [error, code] : cases) {
        SCOPED_TRACE(error);
        // COMSPEC has to name the same path that is refused below, or the start would go to the
        // default interpreter and succeed.
        RunnerRig rig({"COMSPEC=/nowhere/COMMAND.COM"});
        rig.processes.RefuseProgram("/nowhere/COMMAND.COM", error);
        // Starting on row 25 makes the clean-up visible: even a failed start must apply the line
        // end that brings the position to row 24, column 1.
        rig.console.MoveCursor(25, 30);
        EXPECT_EQ(CodeOf([&] { rig.runner.RunCommand("ERASE PLAYER.LST"); }), code);
        // The console is back in its normal state before the error is raised.
        EXPECT_FALSE(rig.display.cursor.visible);
        EXPECT_EQ(rig.console.Row(), 24);
        EXPECT_EQ(rig.console.Column(), 1);
    }
}

TEST(CommandRunner, IgnoresTheCommandsExitStatus)
{
    RunnerRig rig;
    rig.processes.Script("PKUNZIP NOSUCH JAZZ.CMF", {.exit_status = 1});
    rig.processes.Script("PLAYCMF /Q JAZZ", {.exit_status = 255});
    EXPECT_EQ(CodeOf([&] { rig.runner.RunCommand("PKUNZIP NOSUCH JAZZ.CMF"); }), std::nullopt);
    EXPECT_EQ(CodeOf([&] { rig.runner.RunCommand("PLAYCMF /Q JAZZ"); }), std::nullopt);
    // Both commands were waited for, whatever their status.
    EXPECT_EQ(rig.processes.Running(), 0);
}

// The user's Ctrl-C reaches the command that has the terminal: its end by SIGINT ends the run
// as SIGINT does; an end by another signal, or an exit of status 130, is the command's own.
TEST(CommandRunner, ACommandEndedBySigintEndsTheRunBySigint)
{
    RunnerRig rig;
    FakeExitCleanup cleanup;
    rig.runner.SetExitCleanup(&cleanup);
    rig.processes.Script("PLAYCMF /Q JAZZ", {.ending_signal = SIGINT});
    rig.processes.Script("PLAYCMF /Q BLUES", {.ending_signal = SIGTERM});
    // 128 + SIGINT is 130, the status shells conventionally report for a child ended by SIGINT;
    // here it is an ordinary exit.
    rig.processes.Script("PLAYCMF /Q TANGO", {.exit_status = 128 + SIGINT});
    rig.runner.RunCommand("PLAYCMF /Q BLUES");
    rig.runner.RunCommand("PLAYCMF /Q TANGO");
    // Checked before the SIGINT case runs, so that its event cannot hide one wrongly caused by the
    // other two.
    EXPECT_EQ(cleanup.Events(), std::vector<std::string>{});
    rig.runner.RunCommand("PLAYCMF /Q JAZZ");
    EXPECT_EQ(cleanup.Events(), std::vector<std::string>{"end by signal 2"});
}

TEST(CommandRunner, WritesTheOutputFromTheConsolePositionInItsColourWithTheCursorShown)
{
    RunnerRig rig;
    // Foreground 14 and background 1 give the attribute 0x1E: the background in the high four
    // bits, the foreground in the low four.
    rig.console.SetColour(14, 1);
    rig.console.MoveCursor(3, 5);
    bool cursor_shown_while_running = false;
    // Captured inside the effect because the cursor is hidden again by the time RunCommand
    // returns.
    rig.processes.Script("PKUNZIP -vn SONGS > DSKFILES",
                         {.effect =
                              [&] {
                                  const CursorState cursor = rig.display.cursor;
                                  cursor_shown_while_running =
                                      cursor.visible && cursor.row == 3 && cursor.column == 5;
                              },
                          .output = {"Sea", "rching\r\n", "OK"}});
    rig.runner.RunCommand("PKUNZIP -vn SONGS > DSKFILES");

    EXPECT_TRUE(cursor_shown_while_running);
    EXPECT_EQ(rig.Row(3), Padded("    Searching"));
    EXPECT_EQ(rig.Row(4), Padded("OK"));
    // "Searching" arrives in two pieces but has nine letters, so from column 5 it fills columns 5
    // to 13.
    for (int column = 5; column <= 13; ++column)
        EXPECT_EQ(rig.display.screen.Attribute(3, column), 0x1E) << column;
    EXPECT_EQ(rig.display.screen.Attribute(3, 4), 0x07); // before the output: untouched
    EXPECT_EQ(rig.display.screen.Attribute(4, 1), 0x1E);
    EXPECT_EQ(rig.display.screen.Attribute(4, 3), 0x07);
    // Where the output stopped is the console's position; the cursor is hidden again.
    EXPECT_EQ(rig.console.Row(), 4);
    // "OK" fills columns 1 and 2 of row 4, which leaves the position at column 3, a cell still in
    // its old attribute.
    EXPECT_EQ(rig.console.Column(), 3);
    EXPECT_FALSE(rig.display.cursor.visible);
    EXPECT_EQ(rig.console.TextAttribute(), 0x1E);
}

// A wait for output cut short (the window may have changed size) lets the display look at the
// window; the output goes on where it stopped.
TEST(CommandRunner, AReadCutShortLetsTheDisplayLookAtTheWindow)
{
    RunnerRig rig;
    rig.processes.Script("PLAYCMF /Q JAZZ", {.output = {"PLAY", "", "", "ING"}});
    rig.runner.RunCommand("PLAYCMF /Q JAZZ");
    // One check for each of the two empty pieces between "PLAY" and "ING".
    EXPECT_EQ(rig.display.resize_checks, 2);
    EXPECT_EQ(rig.Row(1), Padded("PLAYING"));
}

TEST(CommandRunner, OutputAfterAClearToBlackOnBlackStaysUnseen)
{
    RunnerRig rig;
    rig.console.SetColour(0, 0);
    rig.console.ClearScreen();
    rig.processes.Script("PKUNZIP SONGS JAZZ.CMF", {.output = {"Extracting JAZZ.CMF\r\n"}});
    rig.runner.RunCommand("PKUNZIP SONGS JAZZ.CMF");
    EXPECT_EQ(rig.Row(1).substr(0, 10), "Extracting"); // it was written, but
    // Cells are stored as a character byte followed by its attribute byte, so the odd offsets are
    // the attributes. ASSERT stops at the first wrong cell instead of reporting a long run of
    // them.
    for (std::size_t cell = 1; cell < ScreenBytes; cell += 2)
        ASSERT_EQ(rig.display.screen.bytes[cell], 0x00) << cell; // every cell is black on black
}

TEST(CommandRunner, APositionLeftOnRow25GetsALineEnd)
{
    for (const bool writes : {false, true}) {
        SCOPED_TRACE(writes);
        RunnerRig rig;
        rig.console.MoveCursor(2, 1);
        rig.console.WriteText("SECOND ROW", false);
        rig.console.MoveCursor(25, 10);
        rig.console.WriteText("BOTTOM", false);
        // "BOTTOM" fills columns 10 to 15 of row 25, so the "!" lands in column 16. The line end
        // is due in both cases, since it depends on the row where the position is left and not on
        // whether the command wrote.
        rig.processes.Script("PLAYCMF /Q JAZZ", {.output = {writes ? "!" : ""}});
        rig.runner.RunCommand("PLAYCMF /Q JAZZ");

        EXPECT_EQ(rig.console.Row(), 24);
        EXPECT_EQ(rig.console.Column(), 1);
        EXPECT_EQ(rig.Row(1), Padded("SECOND ROW")); // rows 1 to 24 scrolled up by one
        EXPECT_EQ(rig.Row(24), Padded(""));
        EXPECT_EQ(rig.Row(25), Padded(std::string(9, ' ') + (writes ? "BOTTOM!" : "BOTTOM")));
    }
}

TEST(CommandRunner, ACommandThatWritesNothingLeavesThePositionAndTheScreenAsTheyWere)
{
    // Row 24, column 80 is the last position before row 25: it must bring neither a wrap nor a
    // scroll.
    const std::pair<Integer, Integer> positions[] = {{1, 1}, {12, 40}, {15, 59}, {24, 80}};
    for (const auto& [row, column] : positions) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        RunnerRig rig;
        rig.console.WriteText("NOW PLAYING: JAZZ", true);
        rig.console.MoveCursor(row, column);
        // A copy, not a reference, so that it keeps the screen as it was before the run.
        const ScreenModel before = rig.display.screen;
        rig.runner.RunCommand("ERASE JAZZ.CMF");
        EXPECT_EQ(rig.console.Row(), row);
        EXPECT_EQ(rig.console.Column(), column);
        EXPECT_EQ(rig.display.screen.bytes, before.bytes);
    }
}

TEST(CommandRunner, LeavesKeysQueuedForTheNextPoll)
{
    RunnerRig rig;
    // Queued before the command runs, so a runner that read or flushed the keyboard would lose
    // them; they must also come out in the same order.
    rig.keys.Push({ScriptedKeys::Esc, "X"});
    rig.runner.RunCommand("PKUNZIP SONGS JAZZ.CMF");
    EXPECT_EQ(rig.console.PollKey(), ScriptedKeys::Esc);
    EXPECT_EQ(rig.console.PollKey(), "X");
}

} // namespace
