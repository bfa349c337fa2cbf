// tests/console/console_test.cpp: the screen model's rules, seen through a recording display.
#include <gtest/gtest.h>

#include <string>

#include "common/error_code.h"
#include "console/console.h"
#include "tests/fakes/recording_display.h"
#include "tests/fakes/scripted_keyboard.h"
#include "tests/support/failure_code.h"

namespace {

struct ConsoleRig {
    RecordingDisplay display;
    ScriptedKeyboard keys;
    Console console{display, keys};

    // Fills a whole row with one character so a test can see whether it moved.
    void FillRow(int row, char character)
    {
        for (int column = 1; column <= ScreenColumns; ++column)
            console.Screen().Character(row, column) = static_cast<std::uint8_t>(character);
    }
    std::string Row(int row) { return display.RowText(row); }
};

std::string Repeat(char character, int count)
{
    return std::string(static_cast<std::size_t>(count), character);
}

TEST(Console, StartsBlankInLightGreyAtTheTopLeft)
{
    ConsoleRig rig;
    for (std::size_t cell = 0; cell < ScreenBytes; cell += 2) {
        ASSERT_EQ(rig.display.screen.bytes[cell], ' ');
        ASSERT_EQ(rig.display.screen.bytes[cell + 1], 0x07);
    }
    EXPECT_EQ(rig.console.Row(), 1);
    EXPECT_EQ(rig.console.Column(), 1);
    EXPECT_FALSE(rig.display.cursor.visible);
}

struct ColourCase {
    int foreground, background;
    std::uint8_t attribute;
};
constexpr ColourCase ColourCases[] = {
    {7, 0, 0x07}, {14, 0, 0x0E}, {15, 0, 0x0F}, {0, 7, 0x70},  {0, 10, 0x20},
    {0, 2, 0x20}, {0, 4, 0x40},  {0, 0, 0x00},  {20, 1, 0x94}, {31, 15, 0xFF},
};

TEST(Console, SetColourComposesTheAttribute)
{
    for (const auto& test_case : ColourCases) {
        SCOPED_TRACE(std::to_string(test_case.foreground) + "," +
                     std::to_string(test_case.background));
        ConsoleRig rig;
        rig.console.SetColour(test_case.foreground, test_case.background);
        EXPECT_EQ(rig.console.TextAttribute(), test_case.attribute);
        rig.console.WriteText("A", false);
        EXPECT_EQ(rig.display.screen.Attribute(1, 1), test_case.attribute);
        EXPECT_EQ(rig.display.screen.Attribute(1, 2), 0x07); // cells on screen keep theirs
    }
}

TEST(Console, SetColourKeepsAnArgumentLeftOut)
{
    ConsoleRig rig;
    rig.console.SetColour(14, 1);
    rig.console.SetColour(std::nullopt, 4);
    EXPECT_EQ(rig.console.TextAttribute(), 0x4E);
    rig.console.SetColour(2, std::nullopt);
    EXPECT_EQ(rig.console.TextAttribute(), 0x42);
}

TEST(Console, OutOfRangeArgumentsFailWithFiveAndChangeNothing)
{
    ConsoleRig rig;
    rig.console.SetColour(14, 1);
    rig.console.MoveCursor(12, 40);
    const std::pair<int, int> bad_colours[] = {{32, 0}, {0, 16}, {-1, 0}, {0, -1}, {40, 3}};
    for (auto colours : bad_colours) {
        EXPECT_EQ(CodeOf([&] { rig.console.SetColour(colours.first, colours.second); }),
                  ErrorCode::IllegalArgument);
        EXPECT_EQ(rig.console.TextAttribute(), 0x1E);
    }
    const std::pair<int, int> bad_positions[] = {{26, 1}, {0, 1},  {1, 0},
                                                 {1, 81}, {-1, 5}, {5, -3}};
    for (auto position : bad_positions) {
        SCOPED_TRACE(std::to_string(position.first) + "," + std::to_string(position.second));
        EXPECT_EQ(CodeOf([&] { rig.console.MoveCursor(position.first, position.second); }),
                  ErrorCode::IllegalArgument);
        EXPECT_EQ(rig.console.Row(), 12);
        EXPECT_EQ(rig.console.Column(), 40);
    }
    rig.console.MoveCursor(25, 1);
    EXPECT_EQ(rig.console.Row(), 25);
    rig.console.MoveCursor(std::nullopt, 80);
    EXPECT_EQ(rig.console.Row(), 25);
    EXPECT_EQ(rig.console.Column(), 80);
}

struct WriteCase {
    const char* name;
    int row, column, length;
    bool end_line;
    int first_row, first_column; // where the text's first character lands
    int final_row, final_column;
};
constexpr WriteCase WriteCases[] = {
    {"75 at 24,5 fills to column 79", 24, 5, 75, false, 24, 5, 24, 80},
    {"72 at 24,5 ends at column 76", 24, 5, 72, false, 24, 5, 24, 77},
    {"15 at 24,32 ends at column 46", 24, 32, 15, false, 24, 32, 24, 47},
    {"8 with a line end at 22,68", 22, 68, 8, true, 22, 68, 23, 1},
    {"ending in column 80 leaves 81", 10, 73, 8, false, 10, 73, 10, 81},
    {"15 at column 70 moves down first", 10, 70, 15, false, 11, 1, 11, 16},
    {"the empty text with a line end", 5, 1, 0, true, 5, 1, 6, 1},
    {"longer than a row at column 1 runs on", 5, 1, 100, false, 5, 1, 6, 21},
    {"at a pending column 81 moves down", 7, 81, 3, false, 8, 1, 8, 4},
};

TEST(Console, WriteTextPlacesTextByTheFitTest)
{
    for (const auto& test_case : WriteCases) {
        SCOPED_TRACE(test_case.name);
        ConsoleRig rig;
        rig.FillRow(1, '1');
        rig.FillRow(25, '5');
        if (test_case.column == 81) {
            rig.console.MoveCursor(test_case.row, 80);
            rig.console.WriteText("x", false);
        } else {
            rig.console.MoveCursor(test_case.row, test_case.column);
        }
        std::string text = Repeat('a', test_case.length);
        if (!text.empty()) text[0] = 'F';
        rig.console.WriteText(text, test_case.end_line);
        EXPECT_EQ(rig.console.Row(), test_case.final_row);
        EXPECT_EQ(rig.console.Column(), test_case.final_column);
        if (test_case.length > 0) {
            EXPECT_EQ(rig.display.screen.Character(test_case.first_row, test_case.first_column),
                      'F');
        }
        EXPECT_EQ(rig.Row(1), Repeat('1', 80)); // nothing scrolled
        EXPECT_EQ(rig.Row(25), Repeat('5', 80));
    }
}

TEST(Console, LineEndOnRow24Or25ScrollsTheWindowOnly)
{
    for (int row : {24, 25}) {
        SCOPED_TRACE(row);
        ConsoleRig rig;
        rig.FillRow(1, '1');
        rig.FillRow(2, '2');
        rig.FillRow(24, 'X');
        rig.FillRow(25, '5');
        rig.console.SetColour(0, 4);
        rig.console.MoveCursor(row, 10);
        rig.console.WriteText("", true);
        EXPECT_EQ(rig.console.Row(), 24);
        EXPECT_EQ(rig.console.Column(), 1);
        EXPECT_EQ(rig.Row(1), Repeat('2', 80));
        EXPECT_EQ(rig.Row(23), Repeat('X', 80));
        EXPECT_EQ(rig.Row(24), Repeat(' ', 80));
        EXPECT_EQ(rig.display.screen.Attribute(24, 1), 0x40); // scrolled in with TextAttribute
        EXPECT_EQ(rig.Row(25), Repeat('5', 80));
    }
}

TEST(Console, PendingColumnMovesDownOnceAndOnlyWhenUsed)
{
    ConsoleRig rig;
    rig.console.MoveCursor(10, 71);
    rig.console.WriteText("0123456789", false);
    EXPECT_EQ(rig.console.Column(), 81);
    EXPECT_EQ(rig.console.CursorRowQuery(), 11);
    EXPECT_EQ(rig.console.Row(), 10);
    rig.console.WriteText("", true);
    EXPECT_EQ(rig.console.Row(), 11);
    EXPECT_EQ(rig.console.Column(), 1);

    rig.console.MoveCursor(12, 80);
    rig.console.WriteText("a", false);
    // One character at column 81 goes to column 1 of the next row: the fit test moves it first.
    rig.console.WriteText("b", false);
    EXPECT_EQ(rig.display.screen.Character(13, 1), 'b');
    EXPECT_EQ(rig.console.Row(), 13);
    EXPECT_EQ(rig.console.Column(), 2);
}

TEST(Console, CursorRowQueryGivesTheRowOfTheNextCharacter)
{
    const std::pair<int, int> cases[] = {{10, 11}, {23, 24}, {24, 24}, {25, 24}};
    for (auto [row, expected] : cases) {
        ConsoleRig rig;
        rig.console.MoveCursor(row, 80);
        rig.console.WriteText("z", false);
        EXPECT_EQ(rig.console.CursorRowQuery(), expected) << "row " << row;
        EXPECT_EQ(rig.console.Row(), row); // the query changes nothing
    }
    ConsoleRig rig;
    rig.console.MoveCursor(7, 3);
    EXPECT_EQ(rig.console.CursorRowQuery(), 7);
}

TEST(Console, ClearScreenFillsEveryCellWithTheAttribute)
{
    ConsoleRig rig;
    rig.console.WriteText("hello", false);
    rig.console.MoveCursor(25, 3);
    rig.console.WriteText("bottom", false);
    rig.console.SetColour(0, 0);
    rig.console.ClearScreen();
    for (std::size_t cell = 0; cell < ScreenBytes; cell += 2) {
        ASSERT_EQ(rig.display.screen.bytes[cell], ' ') << cell;
        ASSERT_EQ(rig.display.screen.bytes[cell + 1], 0x00) << cell;
    }
    EXPECT_EQ(rig.console.Row(), 1);
    EXPECT_EQ(rig.console.Column(), 1);
}

struct ControlCase {
    const char* name;
    int row, column;
    std::string text;
    int final_row, final_column;
};
const ControlCase ControlCases[] = {
    {"tab to the next stop", 3, 3, "\t", 3, 9},
    {"tab at a stop moves a whole stop", 3, 9, "\t", 3, 17},
    {"11 goes home", 9, 9, "\x0b", 1, 1},
    {"13 ends the line", 9, 9, "\r", 10, 1},
    {"10 ends the line", 9, 9, "\n", 10, 1},
    {"28 from column 80 to the next row", 10, 80, "\x1c", 11, 1},
    {"28 stays in column 80 on row 24", 24, 80, "\x1c", 24, 80},
    {"28 stays in column 80 on row 25", 25, 80, "\x1c", 25, 80},
    {"29 from column 1 to the row above", 10, 1, "\x1d", 9, 80},
    {"29 stays on row 1", 1, 1, "\x1d", 1, 1},
    {"29 stays on row 25", 25, 1, "\x1d", 25, 1},
    {"30 up", 10, 5, "\x1e", 9, 5},
    {"30 not on row 1", 1, 5, "\x1e", 1, 5},
    {"30 not on row 25", 25, 5, "\x1e", 25, 5},
    {"31 down", 10, 5, "\x1f", 11, 5},
    {"31 not on row 24", 24, 5, "\x1f", 24, 5},
    {"31 not on row 25", 25, 5, "\x1f", 25, 5},
};

TEST(Console, ControlCodesInWrittenTextMoveThePosition)
{
    for (const auto& test_case : ControlCases) {
        SCOPED_TRACE(test_case.name);
        ConsoleRig rig;
        rig.console.MoveCursor(test_case.row, test_case.column);
        rig.console.WriteText(test_case.text, false);
        EXPECT_EQ(rig.console.Row(), test_case.final_row);
        EXPECT_EQ(rig.console.Column(), test_case.final_column);
    }
}

TEST(Console, BellBeepsAndFormFeedClearsTheWindowOnly)
{
    ConsoleRig rig;
    rig.FillRow(3, '3');
    rig.FillRow(25, '5');
    rig.console.SetColour(0, 2);
    rig.console.MoveCursor(3, 3);
    rig.console.WriteText("\a", false);
    EXPECT_EQ(rig.display.beeps, 1);
    EXPECT_EQ(rig.Row(3), Repeat('3', 80)); // nothing written
    rig.console.WriteText("\x0c", false);
    EXPECT_EQ(rig.Row(3), Repeat(' ', 80));
    EXPECT_EQ(rig.display.screen.Attribute(3, 1), 0x20);
    EXPECT_EQ(rig.Row(25), Repeat('5', 80));
    EXPECT_EQ(rig.console.Row(), 1);
}

TEST(Console, OtherCodesAreGlyphs)
{
    ConsoleRig rig;
    rig.console.WriteText(std::string{'\0', '\b', '\x7f', '\x1b', '\xff', '\x01'}, false);
    const std::uint8_t expected[] = {0, 8, 127, 27, 255, 1};
    for (int column = 1; column <= 6; ++column)
        EXPECT_EQ(rig.display.screen.Character(1, column), expected[column - 1]);
    EXPECT_EQ(rig.console.Column(), 7);
}

TEST(Console, KeysComeAsTheKeyboardGivesThem)
{
    ConsoleRig rig;
    EXPECT_EQ(rig.console.PollKey(), "");
    rig.keys.Push({ScriptedKeys::Up, "H", ScriptedKeys::Left, "q"});
    Text up = rig.console.PollKey();
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0], '\0');
    EXPECT_EQ(up[1], 72);
    EXPECT_EQ(rig.console.PollKey(), "H");
    EXPECT_EQ(rig.console.WaitKey(), std::string(1, '\0')); // the scan code is dropped
    EXPECT_EQ(rig.console.WaitKey(), "q");
    EXPECT_EQ(rig.keys.waits, 0); // keys typed before the call come at once
    EXPECT_THROW(rig.console.WaitKey(), InputExhausted);
}

TEST(Console, EveryVisibleOperationIsShown)
{
    ConsoleRig rig;
    int shows = rig.display.shows;
    rig.console.SetColour(1, 2); // not visible by itself
    EXPECT_EQ(rig.display.shows, shows);
    rig.console.WriteText("abc", false);
    EXPECT_EQ(rig.display.shows, shows + 1);
    EXPECT_EQ(rig.display.screen.Character(1, 3), 'c');
    rig.console.Screen().Character(5, 5) = 'Z';
    rig.console.Refresh();
    EXPECT_EQ(rig.display.screen.Character(5, 5), 'Z');
    rig.console.MoveCursor(9, 80);
    rig.console.WriteText("x", false);
    EXPECT_EQ(rig.display.cursor.row, 9);
    EXPECT_EQ(rig.display.cursor.column, 80); // a pending column 81 shows at the row's end
}

// A batch holds the drawing back until it ends or until the user would wait on a screen not yet
// shown: a key poll or wait, a command (whose output is shown as it comes), a pause.
TEST(Console, ABatchShowsItsScreenOnceAndBeforeEveryWait)
{
    ConsoleRig rig;
    int shows = rig.display.shows;
    {
        const Console::Batch batch(rig.console);
        {
            const Console::Batch inner(rig.console); // the outermost batch decides
            rig.console.ClearScreen();
            rig.console.WriteText("abc", true);
        }
        rig.console.WriteText("def", false);
        EXPECT_EQ(rig.display.shows, shows);
        EXPECT_EQ(rig.display.screen.Character(1, 1), ' ');
    }
    EXPECT_EQ(rig.display.shows, shows + 1);
    EXPECT_EQ(rig.display.RowText(2).substr(0, 3), "def");
    EXPECT_EQ(rig.display.cursor.row, 2);
    EXPECT_EQ(rig.display.cursor.column, 4);

    using Wait = void (*)(ConsoleRig&);
    const std::pair<const char*, Wait> waits[] = {
        {"poll", [](ConsoleRig& r) { r.console.PollKey(); }},
        {"wait for a key", [](ConsoleRig& r) { r.console.WaitKey(); }},
        {"sleep until a key", [](ConsoleRig& r) { r.console.WaitUntilKeyReady(); }},
        {"command", [](ConsoleRig& r) { r.console.BeginCommand(); }},
        {"pause", [](ConsoleRig& r) { r.console.Present(); }},
        {"bell", [](ConsoleRig& r) { r.console.WriteText("\a", false); }},
    };
    for (const auto& [what, wait] : waits) {
        SCOPED_TRACE(what);
        ConsoleRig waiting;
        waiting.keys.Push("k");
        const Console::Batch batch(waiting.console);
        waiting.console.WriteText("seen", false);
        shows = waiting.display.shows;
        wait(waiting);
        EXPECT_EQ(waiting.display.shows, shows + 1);
        EXPECT_EQ(waiting.display.RowText(1).substr(0, 4), "seen");
    }

    // A command's output inside a batch is shown as it comes; after the command the batch
    // holds again.
    ConsoleRig command;
    const Console::Batch batch(command.console);
    command.console.BeginCommand();
    shows = command.display.shows;
    command.console.WriteCommandOutput("out");
    EXPECT_EQ(command.display.shows, shows + 1);
    command.console.EndCommand();
    shows = command.display.shows;
    command.console.WriteText("later", false);
    EXPECT_EQ(command.display.shows, shows);
}

} // namespace
