// tests/console/command_output_test.cpp: an outside command's output written like a teletype.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "tests/fakes/recording_display.h"
#include "tests/fakes/scripted_keyboard.h"

namespace {

struct TeletypeCase {
    const char* name;
    std::vector<std::string> chunks; // as the reads of the pipe deliver them
    std::string row_start;           // the first characters of the row written on
    int final_row, final_column;
};
// Each starts at row 10, column 5.
const TeletypeCase TeletypeCases[] = {
    {"plain text", {"abc"}, "    abc", 10, 8},
    {"CR goes to column 1 of the same row", {"abc\rX"}, "X   abc", 10, 2},
    {"LF is a line end", {"abc\n"}, "    abc", 11, 1},
    {"backspace steps left", {"abc\b\bZ"}, "    aZc", 10, 7},
    {"backspace stops at column 1", {"\r\b\bQ"}, "Q", 10, 2},
    {"tab to the next stop", {"a\tb"}, "    a   b", 10, 10},
    {"CSI dropped whole", {"a\x1b[1;31mb"}, "    ab", 10, 7},
    {"CSI split across reads", {"a\x1b[", "38;5", ";2m", "b"}, "    ab", 10, 7},
    {"OSC up to BEL",
     {"a\x1b]0;title\x07"
      "b"},
     "    ab",
     10,
     7},
    {"OSC up to ST, split", {"a\x1b]2;ti", "tle\x1b", "\\b"}, "    ab", 10, 7},
    {"two-byte escape",
     {"a\x1b"
      "7b\x1b(Bc"},
     "    abc",
     10,
     8},
    {"UTF-8 with a glyph", {"\xc3\xa9\xe2\x94\x80"}, "    \x82\xc4", 10, 7},
    {"UTF-8 split across reads", {"\xe2\x94", "\x80"}, "    \xc4", 10, 6},
    {"UTF-8 without a glyph", {"\xe2\x82\xac"}, "    ?", 10, 6},
    {"broken UTF-8", {"\xc3z\xff"}, "    ?z?", 10, 8},
    {"other controls are dropped",
     {"a\x01\x7f"
      "b"},
     "    ab",
     10,
     7},
};

TEST(CommandOutput, IsWrittenLikeATeletype)
{
    for (const auto& test_case : TeletypeCases) {
        SCOPED_TRACE(test_case.name);
        RecordingDisplay display;
        ScriptedKeyboard keys;
        Console console(display, keys);
        console.SetColour(0, 0);
        console.MoveCursor(10, 5);
        console.BeginCommand();
        for (const std::string& chunk : test_case.chunks)
            console.WriteCommandOutput(chunk);
        EXPECT_EQ(display.RowText(10).substr(0, test_case.row_start.size()), test_case.row_start);
        EXPECT_EQ(console.Row(), test_case.final_row);
        EXPECT_EQ(console.Column(), test_case.final_column);
        for (int column = 1; column <= ScreenColumns; ++column) { // in the current colour: unseen
            if (display.screen.Character(10, column) != ' ') {
                EXPECT_EQ(display.screen.Attribute(10, column), 0x00) << column;
            }
        }
    }
}

TEST(CommandOutput, UsesTheConsolesLineEndsAndScrolling)
{
    RecordingDisplay display;
    ScriptedKeyboard keys;
    Console console(display, keys);
    console.Screen().Character(1, 1) = 'T';
    console.Screen().Character(25, 1) = 'B';
    console.MoveCursor(24, 78);
    console.BeginCommand();
    console.WriteCommandOutput("wxyz"); // z wraps to a new row 24: the window scrolls
    EXPECT_EQ(display.RowText(23).substr(77), "wxy");
    EXPECT_EQ(display.screen.Character(24, 1), 'z');
    EXPECT_NE(display.screen.Character(1, 1), 'T');
    EXPECT_EQ(display.screen.Character(25, 1), 'B'); // row 25 never moves
    console.WriteCommandOutput("\a");
    EXPECT_EQ(display.beeps, 1);
}

TEST(CommandOutput, CursorShowsDuringTheCommandAndRow25EndsWithALineEnd)
{
    RecordingDisplay display;
    ScriptedKeyboard keys;
    Console console(display, keys);
    console.MoveCursor(25, 1);
    console.BeginCommand();
    EXPECT_TRUE(display.cursor.visible);
    EXPECT_EQ(display.cursor.row, 25);
    console.WriteCommandOutput("done");
    console.EndCommand();
    EXPECT_FALSE(display.cursor.visible);
    EXPECT_EQ(console.Row(), 24);
    EXPECT_EQ(console.Column(), 1);
    EXPECT_EQ(display.RowText(25).substr(0, 4), "done");

    console.MoveCursor(12, 7);
    console.BeginCommand();
    console.EndCommand(); // a command that wrote nothing leaves the position
    EXPECT_EQ(console.Row(), 12);
    EXPECT_EQ(console.Column(), 7);
}

TEST(CommandOutput, AnEscapeLeftOpenByOneCommandDoesNotSwallowTheNext)
{
    RecordingDisplay display;
    ScriptedKeyboard keys;
    Console console(display, keys);
    console.BeginCommand();
    console.WriteCommandOutput("a\x1b[12");
    console.EndCommand();
    console.BeginCommand();
    console.WriteCommandOutput("b");
    EXPECT_EQ(display.RowText(1).substr(0, 2), "ab");
}

} // namespace
