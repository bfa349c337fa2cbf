// tests/support/terminal_emulator.h: a tiny terminal that understands the sequences the terminal
// view sends (cursor moves, erasing, SGR colours and modes, cursor visibility, the alternate
// screen, UTF-8) and keeps
// the cells as code page 437 characters with the attribute the colours make (reverse video
// swaps the two colours; bold brightens the foreground).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_model.h"

class TerminalEmulator {
public:
    explicit TerminalEmulator(int columns = 80, int rows = 25);

    void Feed(std::string_view bytes);
    void Resize(int columns, int rows);

    // row 1.., column 1..
    std::uint8_t Character(int row, int column) const { return Cell(row, column).character; }
    std::uint8_t Attribute(int row, int column) const { return Cell(row, column).attribute; }
    ScreenModel TopLeftScreen() const;          // the top left 80x25, as the console's cells
    std::string RowText(int row) const;         // the row's characters, the whole width
    bool Contains(std::string_view text) const; // on one row
    std::string Picture() const;                // the rows as text, for failure messages

    int CursorRow() const { return row_; }
    int CursorColumn() const { return column_ > columns_ ? columns_ : column_; }
    bool CursorVisible() const { return cursor_visible_; }
    bool OnAlternateScreen() const { return !saved_cells_.empty(); }
    bool PenIsReset() const;
    int Bells() const { return bells_; }

private:
    struct EmulatedCell {
        std::uint8_t character = ' ';
        std::uint8_t attribute = 0x07;
    };
    const EmulatedCell& Cell(int row, int column) const;
    EmulatedCell& Cell(int row, int column);
    std::uint8_t PenAttribute() const;
    void Print(char32_t code_point);
    void LineFeed();
    void Control(std::uint8_t byte);
    void RunControlSequence(char final_byte);
    void SelectGraphicRendition();
    void EraseCells(int row, int first_column, int last_column);
    void SwitchScreen(bool alternate);

    int columns_, rows_;
    std::vector<EmulatedCell> cells_;
    // On the alternate screen: the normal screen's cells and cursor, given back on leaving.
    std::vector<EmulatedCell> saved_cells_;
    int saved_row_ = 1, saved_column_ = 1;
    int row_ = 1, column_ = 1; // column_ == columns_ + 1: waiting to wrap
    bool cursor_visible_ = true;
    int bells_ = 0;
    // The pen: -1 is the terminal's default colour; otherwise a colour number 0..15.
    int foreground_ = -1, background_ = -1;
    bool bold_ = false, blink_ = false, reverse_ = false;

    enum class State {
        Ground,
        Escape,
        EscapeIntermediate,
        Csi,
        String,
        StringEscape
    } state_ = State::Ground;
    std::string parameters_;
    char32_t code_point_ = 0;
    int utf8_remaining_ = 0;
};
