// tests/console/terminal_view_test.cpp: what the terminal view sends, read back by a tiny
// terminal, and how little it sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/terminal_codes.h"
#include "console/terminal_view.h"
#include "tests/fakes/fake_terminal.h"
#include "tests/fakes/scripted_keyboard.h"
#include "tests/support/terminal_emulator.h"
#include "tests/support/work_area.h"

namespace {

// Two terminfo entries of our own, compiled into a scratch folder that TERMINFO names while
// this lives: one that cannot move the cursor, one without colours whose only mode is bold.
class Terminfo {
public:
    Terminfo()
    {
        const auto source = folder_.Path() / "entries.src";
        std::ofstream(source) << "jukebox-no-cursor|a terminal that cannot move its cursor,\n"
                                 "\tcols#80, lines#25, bel=^G, cr=\\r,\n"
                                 "jukebox-bold-only|a terminal whose only mode is bold,\n"
                                 "\tcols#80, lines#25, bold=\\E[1m, sgr0=\\E[m,\n"
                                 "\tcup=\\E[%i%p1%d;%p2%dH,\n";
        const std::string command =
            "tic -o '" + folder_.Path().string() + "' '" + source.string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        ::setenv("TERMINFO", folder_.Path().c_str(), 1);
    }
    ~Terminfo() { ::unsetenv("TERMINFO"); }
    Terminfo(const Terminfo&) = delete;
    Terminfo& operator=(const Terminfo&) = delete;

private:
    WorkArea folder_;
};

struct ViewRig {
    explicit ViewRig(ColourDepth depth = ColourDepth::Sixteen, WindowSize size = {80, 25})
        : ViewRig(AnsiTerminalCodes(depth), size)
    {
    }
    ViewRig(TerminalCodes codes, WindowSize size)
        : terminal(Sized(size)), view(terminal, std::move(codes)), emulator(size.columns, size.rows)
    {
    }
    static FakeTerminal Sized(WindowSize size)
    {
        FakeTerminal terminal;
        terminal.size = size;
        return terminal;
    }
    // Hands what the view sent to the emulator; returns how many bytes that was.
    std::size_t Flush()
    {
        std::string sent = terminal.TakeOutput();
        emulator.Feed(sent);
        return sent.size();
    }
    // Whether the emulated terminal shows the console's cells (code 0 shows as a blank).
    ::testing::AssertionResult ShowsTheModel()
    {
        Flush();
        for (int row = 1; row <= ScreenRows; ++row) {
            for (int column = 1; column <= ScreenColumns; ++column) {
                std::uint8_t expected = console.Screen().Character(row, column);
                if (expected == 0) expected = ' ';
                if (emulator.Character(row, column) != expected ||
                    emulator.Attribute(row, column) != console.Screen().Attribute(row, column))
                    return ::testing::AssertionFailure()
                           << "cell " << row << "," << column << " shows "
                           << int{emulator.Character(row, column)} << "/"
                           << int{emulator.Attribute(row, column)} << ", the model has "
                           << int{console.Screen().Character(row, column)} << "/"
                           << int{console.Screen().Attribute(row, column)};
            }
        }
        return ::testing::AssertionSuccess();
    }

    FakeTerminal terminal;
    TerminalView view;
    TerminalEmulator emulator;
    ScriptedKeyboard keys;
    Console console{view, keys};
};

TEST(TerminalView, ShowsEveryOperationExactlyInEachColourDepth)
{
    for (ColourDepth depth : {ColourDepth::Eight, ColourDepth::Sixteen, ColourDepth::Direct}) {
        SCOPED_TRACE(static_cast<int>(depth));
        ViewRig rig(depth);
        ASSERT_TRUE(rig.ShowsTheModel());
        std::mt19937 random(1234);
        auto pick = [&](int lowest, int highest) {
            return std::uniform_int_distribution<int>(lowest, highest)(random);
        };
        for (int step = 0; step < 400; ++step) {
            switch (pick(0, 9)) {
            case 0: rig.console.SetColour(pick(0, 31), pick(0, 15)); break;
            case 1: rig.console.MoveCursor(pick(1, 25), pick(1, 80)); break;
            case 2:
                if (pick(0, 5) == 0) rig.console.ClearScreen();
                break;
            case 3:
                rig.console.WriteText(std::string(static_cast<std::size_t>(pick(0, 90)), ' '),
                                      pick(0, 1));
                break;
            default: {
                std::string text;
                for (int count = pick(0, 30); count > 0; --count) {
                    int code = pick(0, 255);
                    if (code == 7 || code == 12) code = 'x'; // no beeps, few clears
                    text.push_back(static_cast<char>(code));
                }
                rig.console.WriteText(text, pick(0, 3) == 0);
            }
            }
            ASSERT_TRUE(rig.ShowsTheModel()) << "after step " << step;
        }
    }
}

TEST(TerminalView, SendsNothingWhenNothingChanged)
{
    ViewRig rig;
    rig.console.WriteText("HELLO", false);
    rig.Flush();
    rig.console.Refresh();
    rig.console.SetColour(14, 1);
    rig.console.MoveCursor(3, 3); // the cursor is hidden: moving it shows nothing
    EXPECT_EQ(rig.Flush(), 0u);
}

TEST(TerminalView, RepaintsOneNameInANewColourInFewBytes)
{
    for (ColourDepth depth : {ColourDepth::Eight, ColourDepth::Sixteen, ColourDepth::Direct}) {
        SCOPED_TRACE(static_cast<int>(depth));
        ViewRig rig(depth);
        rig.console.MoveCursor(12, 30);
        rig.console.WriteText("JAZZ    ", false);
        rig.Flush();
        rig.console.SetColour(0, 10);
        rig.console.MoveCursor(12, 30);
        rig.console.WriteText("JAZZ    ", false);
        EXPECT_LE(rig.Flush(), 64u);
        EXPECT_TRUE(rig.ShowsTheModel());
    }
}

TEST(TerminalView, DrawsAFullScreenOfTextInLittleMoreThanItsCharacters)
{
    ViewRig rig;
    rig.Flush();
    for (int row = 1; row <= ScreenRows; ++row) {
        rig.console.MoveCursor(row, 1);
        std::string line;
        for (int column = 1; column <= ScreenColumns; ++column)
            line.push_back(static_cast<char>('A' + (row + column) % 26));
        rig.console.WriteText(line, false);
    }
    rig.console.Refresh();
    // The text itself, and at most one move of 8 bytes per row.
    EXPECT_LE(rig.Flush(), 2000u + 25u * 8u);
    EXPECT_TRUE(rig.ShowsTheModel());
}

TEST(TerminalView, ShowsANoticeWhileTheWindowIsTooSmall)
{
    ViewRig rig(ColourDepth::Sixteen, {60, 20});
    rig.console.WriteText("HIDDEN FOR NOW", false);
    rig.Flush();
    EXPECT_TRUE(rig.emulator.Contains("80x25"));
    EXPECT_FALSE(rig.emulator.Contains("HIDDEN"));

    rig.terminal.Resize({100, 30});
    rig.emulator.Resize(100, 30);
    rig.view.CheckResize(); // as the waiting keyboard does when the window changes
    EXPECT_TRUE(rig.ShowsTheModel());
    EXPECT_FALSE(rig.emulator.Contains("80x25"));
}

// While a command's process group owns the terminal, the window's change signal goes to that
// group: a size that changed without the signal is noticed all the same.
TEST(TerminalView, NoticesAChangedSizeWithoutTheSignal)
{
    ViewRig rig;
    rig.console.WriteText("NOW PLAYING", false);
    rig.Flush();
    rig.terminal.size = {60, 20};
    rig.emulator.Resize(60, 20);
    rig.view.CheckResize();
    rig.Flush();
    EXPECT_TRUE(rig.emulator.Contains("80x25"));
    EXPECT_FALSE(rig.view.ScreenVisible());

    rig.terminal.size = {80, 25};
    rig.emulator.Resize(80, 25);
    rig.view.CheckResize();
    EXPECT_TRUE(rig.view.ScreenVisible());
    EXPECT_TRUE(rig.ShowsTheModel());
    EXPECT_FALSE(rig.emulator.Contains("80x25"));
}

// A run that ends under the notice leaves the small window empty, the cursor shown at the start
// of the notice's line and the colours reset; the last screen is not drawn into it.
TEST(TerminalView, AFarewellUnderTheNoticeErasesItsLine)
{
    ViewRig rig(ColourDepth::Sixteen, {60, 20});
    std::string reported;
    rig.view.OnFarewellChange(
        [&](std::string_view farewell, std::string_view) { reported = farewell; });
    rig.console.SetColour(14, 1);
    rig.console.WriteText("THE CLOSING PICTURE", false);
    rig.console.MoveCursor(24, 1);
    EXPECT_EQ(reported, rig.view.Farewell());
    rig.Flush();
    ASSERT_TRUE(rig.emulator.Contains("80x25"));
    rig.emulator.Feed(rig.view.Farewell());
    for (int row = 1; row <= 20; ++row)
        EXPECT_EQ(rig.emulator.RowText(row), std::string(60, ' ')) << row;
    EXPECT_EQ(rig.emulator.CursorRow(), 1);
    EXPECT_EQ(rig.emulator.CursorColumn(), 1);
    EXPECT_TRUE(rig.emulator.CursorVisible());
    EXPECT_TRUE(rig.emulator.PenIsReset());
}

TEST(TerminalView, RedrawsEverythingAfterAResize)
{
    ViewRig rig;
    rig.console.WriteText("KEEP ME", false);
    rig.Flush();
    rig.emulator.Feed("\x1b[2J"); // the terminal lost its contents
    rig.terminal.Resize({80, 25});
    rig.console.MoveCursor(2, 2); // the next look notices the resize
    EXPECT_TRUE(rig.ShowsTheModel());
}

// On a bigger terminal the screen is its top left 80x25; what the shell showed there before,
// on the right and below, is cleared, at the start and after a resize.
TEST(TerminalView, ClearsTheRestOfABiggerTerminal)
{
    ViewRig rig(ColourDepth::Sixteen, {100, 30});
    const auto scribble = [&] {
        rig.emulator.Feed("\x1b[3;85HRIGHT OF THE SCREEN\x1b[28;1HBELOW THE SCREEN");
    };
    scribble();
    rig.console.WriteText("JUKEBOX", false);
    EXPECT_TRUE(rig.ShowsTheModel());
    EXPECT_TRUE(rig.emulator.Contains("JUKEBOX"));
    EXPECT_FALSE(rig.emulator.Contains("RIGHT OF"));
    EXPECT_FALSE(rig.emulator.Contains("BELOW"));

    scribble();
    rig.terminal.Resize({100, 30});
    rig.view.CheckResize();
    EXPECT_TRUE(rig.ShowsTheModel());
    EXPECT_FALSE(rig.emulator.Contains("RIGHT OF"));
    EXPECT_FALSE(rig.emulator.Contains("BELOW"));
}

TEST(TerminalView, ShowsTheCursorOnlyDuringACommand)
{
    ViewRig rig;
    rig.Flush();
    EXPECT_FALSE(rig.emulator.CursorVisible());
    rig.console.MoveCursor(7, 9);
    rig.console.BeginCommand();
    rig.Flush();
    EXPECT_TRUE(rig.emulator.CursorVisible());
    EXPECT_EQ(rig.emulator.CursorRow(), 7);
    EXPECT_EQ(rig.emulator.CursorColumn(), 9);
    rig.console.WriteCommandOutput("ok");
    rig.Flush();
    EXPECT_EQ(rig.emulator.CursorColumn(), 11);
    rig.console.EndCommand();
    rig.Flush();
    EXPECT_FALSE(rig.emulator.CursorVisible());
}

TEST(TerminalView, FarewellResetsColoursAndShowsTheCursorAtThePosition)
{
    ViewRig rig(ColourDepth::Direct);
    std::string reported;
    rig.view.OnFarewellChange(
        [&](std::string_view farewell, std::string_view) { reported = farewell; });
    rig.console.SetColour(30, 3);
    rig.console.WriteText("LAST", false);
    rig.console.MoveCursor(24, 1);
    EXPECT_EQ(reported, rig.view.Farewell());
    rig.Flush();
    rig.emulator.Feed(rig.view.Farewell());
    EXPECT_TRUE(rig.emulator.PenIsReset());
    EXPECT_TRUE(rig.emulator.CursorVisible());
    EXPECT_EQ(rig.emulator.CursorRow(), 24);
    EXPECT_EQ(rig.emulator.CursorColumn(), 1);
    EXPECT_TRUE(rig.emulator.Contains("LAST")); // the last screen stays
}

// Cut short (Ctrl-C, a signal, a stop), the run leaves its screen standing and the cursor on a
// fresh line below it, in a window of exactly 25 rows (which scrolls one row) as in a taller one.
TEST(TerminalView, ACutShortFarewellLeavesTheCursorOnAFreshLineBelowTheScreen)
{
    for (const int rows : {25, 30}) {
        SCOPED_TRACE(rows);
        ViewRig rig(ColourDepth::Sixteen, {80, rows});
        std::string reported;
        rig.view.OnFarewellChange(
            [&](std::string_view, std::string_view cut_short) { reported = cut_short; });
        rig.console.SetColour(14, 1);
        rig.console.MoveCursor(10, 1);
        rig.console.WriteText("MIDDLE OF THE SCREEN", false);
        rig.console.MoveCursor(25, 1);
        rig.console.WriteText("LAST ROW", false);
        rig.Flush();
        EXPECT_EQ(reported, rig.view.CutShortFarewell());
        rig.emulator.Feed(reported);
        EXPECT_EQ(rig.emulator.CursorRow(), std::min(rows, 26));
        EXPECT_EQ(rig.emulator.CursorColumn(), 1);
        EXPECT_EQ(rig.emulator.RowText(rig.emulator.CursorRow()), std::string(80, ' '));
        EXPECT_EQ(rig.emulator.RowText(rows == 25 ? 24 : 25).substr(0, 8), "LAST ROW");
        EXPECT_TRUE(rig.emulator.CursorVisible());
        EXPECT_TRUE(rig.emulator.PenIsReset());
    }
}

// The numbers of every SGR sequence ("\x1b[...m") in the bytes.
std::vector<int> GraphicRenditions(std::string_view sent)
{
    std::vector<int> numbers;
    for (std::size_t at = sent.find("\x1b["); at != std::string_view::npos;
         at = sent.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < sent.size() &&
               (std::isdigit(static_cast<unsigned char>(sent[end])) != 0 || sent[end] == ';'))
            ++end;
        if (end >= sent.size() || sent[end] != 'm') continue;
        std::string parameters(sent.substr(at + 2, end - at - 2));
        std::replace(parameters.begin(), parameters.end(), ';', ' ');
        std::istringstream stream(parameters);
        for (int number = 0; stream >> number;)
            numbers.push_back(number);
    }
    return numbers;
}

// A terminal without colours gets no colour codes: a background is shown in reverse video, a
// bright foreground in bold, and a character in its background's colour as the blank it is.
TEST(TerminalView, ShowsTheAttributesByModesWithoutColours)
{
    ViewRig rig(TerminfoTerminalCodes("vt100", -1, false), {80, 25});
    rig.console.MoveCursor(7, 5);
    rig.console.SetColour(0, 7);
    rig.console.WriteText("JAZZ", false); // the highlight
    rig.console.MoveCursor(8, 5);
    rig.console.SetColour(7, 0);
    rig.console.WriteText("BLUES", false);
    rig.console.MoveCursor(24, 5);
    rig.console.SetColour(14, 0);
    rig.console.WriteText("ENTER = SELECT", false);
    rig.console.MoveCursor(2, 1);
    rig.console.SetColour(0, 0);
    rig.console.WriteText("Extracting JAZZ.CMF", false);

    const std::string sent = rig.terminal.TakeOutput();
    rig.emulator.Feed(sent);
    for (const int number : GraphicRenditions(sent))
        EXPECT_TRUE(number == 0 || number == 1 || number == 5 || number == 7) << number;
    EXPECT_EQ(rig.emulator.RowText(7).substr(4, 4), "JAZZ");
    EXPECT_EQ(rig.emulator.Attribute(7, 5), 0x70); // reverse video
    EXPECT_EQ(rig.emulator.Attribute(8, 5), 0x07);
    EXPECT_EQ(rig.emulator.Attribute(24, 5), 0x0F); // bold
    EXPECT_FALSE(rig.emulator.Contains("Extracting"));
}

TEST(TerminalView, BeepsThroughTheTerminal)
{
    ViewRig rig;
    rig.console.WriteText("\a", false);
    rig.Flush();
    EXPECT_EQ(rig.emulator.Bells(), 1);
}

TEST(TerminalCodes, MapColourNumbersToTheAnsiOrder)
{
    TerminalCodes sixteen = AnsiTerminalCodes(ColourDepth::Sixteen);
    EXPECT_EQ(sixteen.foreground[1], "\x1b[34m");  // blue
    EXPECT_EQ(sixteen.foreground[4], "\x1b[31m");  // red
    EXPECT_EQ(sixteen.foreground[6], "\x1b[33m");  // brown
    EXPECT_EQ(sixteen.foreground[11], "\x1b[96m"); // light cyan
    EXPECT_EQ(sixteen.foreground[14], "\x1b[93m"); // yellow
    EXPECT_EQ(sixteen.background[3], "\x1b[46m");  // cyan
    EXPECT_EQ(sixteen.background[4], "\x1b[41m");
    TerminalCodes eight = AnsiTerminalCodes(ColourDepth::Eight);
    EXPECT_TRUE(eight.bright_by_bold);
    EXPECT_EQ(eight.foreground[12], "\x1b[31m");
    TerminalCodes direct = AnsiTerminalCodes(ColourDepth::Direct);
    EXPECT_EQ(direct.foreground[6], "\x1b[38;2;170;85;0m");
    EXPECT_EQ(direct.background[1], "\x1b[48;2;0;0;170m");
}

TEST(TerminalCodes, ComeFromTerminfoWithAnsiWhereItIsSilent)
{
    TerminalCodes xterm = TerminfoTerminalCodes("xterm-256color", -1, false);
    EXPECT_EQ(xterm.MoveTo(3, 7), "\x1b[3;7H");
    EXPECT_EQ(xterm.foreground[9], "\x1b[94m");
    EXPECT_FALSE(xterm.erase[10].empty()); // it erases in the background colour
    TerminalCodes eight = TerminfoTerminalCodes("xterm", -1, false);
    EXPECT_TRUE(eight.bright_by_bold);
    TerminalCodes dumb = TerminfoTerminalCodes("dumb", -1, false);
    EXPECT_EQ(dumb.MoveTo(25, 80), "\x1b[25;80H");
    EXPECT_EQ(dumb.hide_cursor, "\x1b[?25l");
}

// Without colours in its entry a terminal gets none, whatever COLORTERM says, and only the modes
// the entry has; the highlight takes reverse video, or bold where that is all there is.
TEST(TerminalCodes, GiveNoColoursToAnEntryWithoutThem)
{
    for (const bool direct_colour : {false, true}) {
        TerminalCodes vt100 = TerminfoTerminalCodes("vt100", -1, direct_colour);
        EXPECT_TRUE(vt100.monochrome);
        EXPECT_TRUE(vt100.foreground[14].empty());
        EXPECT_TRUE(vt100.background[7].empty());
        EXPECT_EQ(vt100.start_reverse, "\x1b[7m");
        EXPECT_EQ(vt100.start_bold, "\x1b[1m");
    }
    EXPECT_FALSE(TerminfoTerminalCodes("xterm-256color", -1, false).monochrome);

    Terminfo entries;
    TerminalCodes bold_only = TerminfoTerminalCodes("jukebox-bold-only", -1, false);
    EXPECT_TRUE(bold_only.monochrome);
    EXPECT_EQ(bold_only.start_reverse, "\x1b[1m");
    EXPECT_TRUE(bold_only.start_blink.empty());
}

TEST(TerminalCodes, RefuseATerminalThatCannotMoveItsCursor)
{
    Terminfo entries;
    const struct {
        const char* term;
        bool refused;
    } cases[] = {{"dumb", true},   {"jukebox-no-cursor", true}, {"vt100", false},
                 {"xterm", false}, {"no-such-terminal", false}, {"", false},
                 {nullptr, false}};
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.term == nullptr ? "unset" : test_case.term);
        const auto refusal = TerminalRefusal(test_case.term);
        EXPECT_EQ(refusal.has_value(), test_case.refused);
        if (refusal) {
            EXPECT_NE(refusal->find(std::string("TERM=") + test_case.term), std::string::npos);
            EXPECT_EQ(refusal->find('\n'), std::string::npos); // one line
        }
    }
}

// A VT100's entry asks for pauses such as "$<5>" after its codes; the bytes sent leave them out.
TEST(TerminalCodes, LeaveTerminfoPaddingOut)
{
    TerminalCodes vt100 = TerminfoTerminalCodes("vt100", -1, false);
    EXPECT_EQ(vt100.MoveTo(3, 7), "\x1b[3;7H");
    EXPECT_EQ(vt100.move_right[1], "\x1b[C");
    EXPECT_EQ(vt100.move_right[12], "\x1b[12C");
    EXPECT_EQ(vt100.reset_attributes, "\x1b[m\x0f");
    EXPECT_EQ(vt100.start_bold, "\x1b[1m");
    EXPECT_EQ(vt100.start_blink, "\x1b[5m");
    EXPECT_EQ(vt100.clear_whole_screen, "\x1b[1;1H\x1b[J");
}

} // namespace
