// console/terminal_codes.h: the byte strings that move the cursor and set colours on one kind of
// terminal, worked out once at the start (from terminfo, or plain ANSI where it says nothing).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The display's 16 colours by colour number, as 0xRRGGBB.
constexpr std::array<std::uint32_t, 16> CgaColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// The ANSI colour index of each colour number: the two orders swap blue with red and cyan
// with brown/yellow.
constexpr std::array<std::uint8_t, 16> CgaToAnsi = {0, 4,  2,  6,  1, 5,  3,  7,
                                                    8, 12, 10, 14, 9, 13, 11, 15};

enum class ColourDepth {
    None,    // no colours: a background in reverse video, colours 8 to 15 in bold
    Eight,   // colours 8 to 15 drawn as bold 0 to 7
    Sixteen, // the 16 ANSI colours
    Direct,  // the exact colours as 24-bit RGB
};

struct TerminalCodes {
    // Indexed by (row - 1) * 80 + (column - 1).
    std::vector<std::string> move_to;
    // [n]: n columns right, or n cells blanked in the current colours without moving; empty
    // where the terminal has no such code.
    std::array<std::string, 81> move_right;
    std::array<std::string, 81> erase;
    // Empty where the terminal has no such mode; start_reverse is used without colours only.
    std::string reset_attributes, start_blink, start_bold, start_reverse;
    std::string hide_cursor, show_cursor, beep, clear_whole_screen;
    std::string to_line_start, erase_line; // erase_line: from the cursor to the end of the line
    // A screen of its own for a program's whole-window display, and back to the screen as it
    // was before; empty where the terminal has none.
    std::string enter_own_screen, leave_own_screen;
    std::array<std::string, 16> foreground; // by colour number
    std::array<std::string, 8> background;
    bool bright_by_bold = false;
    bool monochrome = false; // no colour codes: the view shows the attributes by modes

    const std::string& MoveTo(int row, int column) const
    {
        return move_to[static_cast<std::size_t>((row - 1) * 80 + (column - 1))];
    }
};

// Plain ANSI/VT100 codes, with erasing.
TerminalCodes AnsiTerminalCodes(ColourDepth depth);

// The codes of the terminal named term_name (nullptr: $TERM) from terminfo; each missing
// capability falls back to its ANSI code, except that an entry without colours gets none and
// only the modes it has. direct_colour: the terminal takes 24-bit colours.
TerminalCodes TerminfoTerminalCodes(const char* term_name, int fd, bool direct_colour);

// Why the jukebox cannot draw on the terminal named term_name: it is "dumb", or its terminfo
// entry cannot move the cursor. Nothing when it can, and for a name that is unset or that
// terminfo does not know, which gets plain ANSI codes.
std::optional<std::string> TerminalRefusal(const char* term_name);
