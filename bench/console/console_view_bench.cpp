// bench/console/console_view_bench.cpp: bytes the terminal view sends to repaint one name in a
// new colour (goal: at most 64) and to draw a full screen (goal: at most 12 KB), per colour depth.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/terminal_codes.h"
#include "console/terminal_view.h"
#include "tests/fakes/fake_terminal.h"
#include "tests/fakes/scripted_keyboard.h"

namespace {

// A busy full screen: a double frame, shading blocks changing colour every few cells, and text.
ScreenModel BusyScreen()
{
    ScreenModel screen;
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            bool edge_row = row == 1 || row == ScreenRows;
            bool edge_column = column == 1 || column == ScreenColumns;
            std::uint8_t character = edge_row && edge_column ? 0xCE
                                     : edge_row              ? 0xCD
                                     : edge_column
                                         ? 0xBA
                                         : static_cast<std::uint8_t>(0xB0 + (row + column) % 3);
            screen.Character(row, column) = character;
            screen.Attribute(row, column) =
                static_cast<std::uint8_t>(((column / 5) % 8) << 4 | (row % 15 + 1));
        }
    }
    return screen;
}

// The list screens' picture, when the build has made it: 7 header bytes, then the cells.
std::optional<ScreenModel> Picture()
{
    std::ifstream file(JUKEBOX_PICTURE, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    if (bytes.size() < 7 + ScreenBytes) return std::nullopt;
    ScreenModel screen;
    std::copy(bytes.begin() + 7, bytes.begin() + 7 + ScreenBytes, screen.bytes.begin());
    return screen;
}

struct Rig {
    explicit Rig(ColourDepth depth) : view(terminal, AnsiTerminalCodes(depth))
    {
        terminal.TakeOutput();
    }
    std::size_t Sent() { return terminal.TakeOutput().size(); }
    FakeTerminal terminal;
    TerminalView view;
    ScriptedKeyboard keys;
    Console console{view, keys};
};

std::size_t RepaintOneName(ColourDepth depth)
{
    Rig rig(depth);
    rig.console.MoveCursor(12, 30);
    rig.console.WriteText("JAZZ    ", false);
    rig.Sent();
    rig.console.SetColour(0, 10);
    rig.console.MoveCursor(12, 30);
    rig.console.WriteText("JAZZ    ", false);
    return rig.Sent();
}

std::size_t FullScreen(ColourDepth depth, const ScreenModel& screen)
{
    Rig rig(depth);
    rig.Sent();
    rig.console.Screen() = screen;
    rig.console.Refresh();
    return rig.Sent();
}

} // namespace

int main()
{
    const char* names[] = {"8 colours", "16 colours", "24-bit colour"};
    const ColourDepth depths[] = {ColourDepth::Eight, ColourDepth::Sixteen, ColourDepth::Direct};
    auto picture = Picture();
    for (int at = 0; at < 3; ++at) {
        std::printf("console view, %s: repaint of one 8-character name in a new colour: %zu bytes "
                    "(goal <= 64)\n",
                    names[at], RepaintOneName(depths[at]));
        std::printf("console view, %s: full busy screen (frame, shading, a colour every 5 cells): "
                    "%zu bytes (goal <= 12288)\n",
                    names[at], FullScreen(depths[at], BusyScreen()));
        if (picture)
            std::printf(
                "console view, %s: full screen of TRUVONE1.PIC: %zu bytes (goal <= 12288)\n",
                names[at], FullScreen(depths[at], *picture));
    }
    if (!picture) std::printf("console view: TRUVONE1.PIC not built, its figure left out\n");
    return 0;
}
