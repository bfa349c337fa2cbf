// tests/support/terminal_emulator.cpp: a tiny terminal for reading back what a program drew.
#include "tests/support/terminal_emulator.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "common/cp437.h"
#include "console/terminal_codes.h"

namespace {

int ColourOfAnsi(int ansi)
{
    for (int colour = 0; colour < 16; ++colour)
        if (CgaToAnsi[static_cast<std::size_t>(colour)] == ansi) return colour;
    return 7;
}

int ColourOfRgb(int red, int green, int blue)
{
    auto rgb = static_cast<std::uint32_t>((red << 16) | (green << 8) | blue);
    auto found = std::find(CgaColours.begin(), CgaColours.end(), rgb);
    return found == CgaColours.end() ? 7 : static_cast<int>(found - CgaColours.begin());
}

std::vector<int> Numbers(const std::string& parameters)
{
    std::vector<int> numbers{0};
    for (char character : parameters) {
        if (character >= '0' && character <= '9')
            numbers.back() = numbers.back() * 10 + (character - '0');
        else if (character == ';' || character == ':')
            numbers.push_back(0);
    }
    return numbers;
}

} // namespace

TerminalEmulator::TerminalEmulator(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows))
{
}

void TerminalEmulator::Resize(int columns, int rows)
{
    std::vector<EmulatedCell> resized(static_cast<std::size_t>(columns * rows));
    for (int row = 1; row <= std::min(rows, rows_); ++row)
        for (int column = 1; column <= std::min(columns, columns_); ++column)
            resized[static_cast<std::size_t>((row - 1) * columns + column - 1)] = Cell(row, column);
    cells_ = std::move(resized);
    columns_ = columns;
    rows_ = rows;
    row_ = std::min(row_, rows_);
    column_ = std::min(column_, columns_);
}

const TerminalEmulator::EmulatedCell& TerminalEmulator::Cell(int row, int column) const
{
    static const EmulatedCell outside{};
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return outside;
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

TerminalEmulator::EmulatedCell& TerminalEmulator::Cell(int row, int column)
{
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

ScreenModel TerminalEmulator::TopLeftScreen() const
{
    ScreenModel screen;
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            screen.Character(row, column) = Character(row, column);
            screen.Attribute(row, column) = Attribute(row, column);
        }
    }
    return screen;
}

std::string TerminalEmulator::RowText(int row) const
{
    std::string text;
    for (int column = 1; column <= columns_; ++column)
        text.push_back(static_cast<char>(Character(row, column)));
    return text;
}

bool TerminalEmulator::Contains(std::string_view text) const
{
    for (int row = 1; row <= rows_; ++row)
        if (RowText(row).find(text) != std::string::npos) return true;
    return false;
}

std::string TerminalEmulator::Picture() const
{
    std::ostringstream picture;
    for (int row = 1; row <= rows_; ++row) {
        std::string text;
        for (int column = 1; column <= columns_; ++column)
            text += Cp437ToUtf8(Character(row, column));
        picture << text << '\n';
    }
    picture << "cursor " << row_ << "," << CursorColumn()
            << (cursor_visible_ ? " shown" : " hidden");
    return picture.str();
}

bool TerminalEmulator::PenIsReset() const
{
    return foreground_ < 0 && background_ < 0 && !bold_ && !blink_ && !reverse_;
}

std::uint8_t TerminalEmulator::PenAttribute() const
{
    int foreground = foreground_ < 0 ? 7 : foreground_;
    int background = background_ < 0 ? 0 : background_;
    if (reverse_) std::swap(foreground, background);
    if (bold_ && foreground < 8) foreground += 8;
    background &= 7;
    return static_cast<std::uint8_t>((blink_ ? 0x80 : 0) | background << 4 | foreground);
}

void TerminalEmulator::Feed(std::string_view bytes)
{
    for (char signed_byte : bytes) {
        auto byte = static_cast<std::uint8_t>(signed_byte);
        switch (state_) {
        case State::Ground: break;
        case State::Escape:
            if (byte == '[') {
                state_ = State::Csi;
                parameters_.clear();
            } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^') {
                state_ = State::String;
            } else if (byte >= 0x20 && byte <= 0x2F) {
                state_ = State::EscapeIntermediate; // ESC ( B and the like
            } else {
                state_ = State::Ground;
            }
            continue;
        case State::EscapeIntermediate:
            if (byte >= 0x30) state_ = State::Ground;
            continue;
        case State::Csi:
            if (byte >= 0x20 && byte <= 0x3F) {
                parameters_.push_back(static_cast<char>(byte));
            } else {
                state_ = State::Ground;
                if (byte >= 0x40 && byte <= 0x7E) RunControlSequence(static_cast<char>(byte));
            }
            continue;
        case State::String:
            if (byte == 0x07) state_ = State::Ground;
            if (byte == 0x1B) state_ = State::StringEscape;
            continue;
        case State::StringEscape: state_ = State::Ground; continue;
        }
        if (utf8_remaining_ > 0 && (byte & 0xC0) == 0x80) {
            code_point_ = code_point_ << 6 | (byte & 0x3F);
            if (--utf8_remaining_ == 0) Print(code_point_);
            continue;
        }
        utf8_remaining_ = 0;
        if (byte == 0x1B) {
            state_ = State::Escape;
        } else if (byte < 0x20 || byte == 0x7F) {
            Control(byte);
        } else if (byte < 0x80) {
            Print(byte);
        } else if (byte >= 0xC0 && byte < 0xE0) {
            code_point_ = byte & 0x1F;
            utf8_remaining_ = 1;
        } else if (byte >= 0xE0 && byte < 0xF0) {
            code_point_ = byte & 0x0F;
            utf8_remaining_ = 2;
        } else if (byte >= 0xF0) {
            code_point_ = byte & 0x07;
            utf8_remaining_ = 3;
        } else {
            Print(U'?');
        }
    }
}

void TerminalEmulator::Print(char32_t code_point)
{
    if (column_ > columns_) {
        column_ = 1;
        LineFeed();
    }
    Cell(row_, column_) = {CodePointToCp437(code_point).value_or('?'), PenAttribute()};
    ++column_;
}

void TerminalEmulator::LineFeed()
{
    if (row_ < rows_) {
        ++row_;
        return;
    }
    std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
    EraseCells(rows_, 1, columns_);
}

void TerminalEmulator::Control(std::uint8_t byte)
{
    switch (byte) {
    case '\a': ++bells_; break;
    case '\b': column_ = std::max(1, std::min(column_, columns_) - 1); break;
    case '\t': column_ = std::min(columns_, (column_ - 1) / 8 * 8 + 9); break;
    case '\n':
    case '\v':
    case '\f': LineFeed(); break;
    case '\r': column_ = 1; break;
    default: break;
    }
}

void TerminalEmulator::EraseCells(int row, int first_column, int last_column)
{
    for (int column = std::max(first_column, 1); column <= std::min(last_column, columns_);
         ++column)
        Cell(row, column) = {' ', PenAttribute()};
}

void TerminalEmulator::RunControlSequence(char final_byte)
{
    const bool private_mode = !parameters_.empty() && parameters_[0] == '?';
    std::vector<int> numbers = Numbers(private_mode ? parameters_.substr(1) : parameters_);
    const int first = numbers[0];
    const int count = std::max(first, 1);
    switch (final_byte) {
    case 'H':
    case 'f':
        row_ = std::clamp(count, 1, rows_);
        column_ = std::clamp(numbers.size() > 1 ? std::max(numbers[1], 1) : 1, 1, columns_);
        break;
    case 'A': row_ = std::max(1, row_ - count); break;
    case 'B': row_ = std::min(rows_, row_ + count); break;
    case 'C': column_ = std::min(columns_, std::min(column_, columns_) + count); break;
    case 'D': column_ = std::max(1, std::min(column_, columns_) - count); break;
    case 'G': column_ = std::clamp(count, 1, columns_); break;
    case 'd': row_ = std::clamp(count, 1, rows_); break;
    case 'X': EraseCells(row_, column_, column_ + count - 1); break;
    case 'K':
        if (first == 0) EraseCells(row_, column_, columns_);
        if (first == 1) EraseCells(row_, 1, column_);
        if (first == 2) EraseCells(row_, 1, columns_);
        break;
    case 'J':
        if (first == 0) {
            EraseCells(row_, column_, columns_);
            for (int row = row_ + 1; row <= rows_; ++row)
                EraseCells(row, 1, columns_);
        } else if (first == 1) {
            for (int row = 1; row < row_; ++row)
                EraseCells(row, 1, columns_);
            EraseCells(row_, 1, column_);
        } else if (first == 2) {
            for (int row = 1; row <= rows_; ++row)
                EraseCells(row, 1, columns_);
        }
        break;
    case 'm': SelectGraphicRendition(); break;
    case 'h':
    case 'l':
        if (private_mode) {
            for (int mode : numbers) {
                if (mode == 25) cursor_visible_ = final_byte == 'h';
                if (mode == 1049) SwitchScreen(final_byte == 'h');
            }
        }
        break;
    default: break;
    }
}

void TerminalEmulator::SwitchScreen(bool alternate)
{
    if (alternate == OnAlternateScreen()) return;
    if (alternate) {
        saved_cells_ = cells_;
        saved_row_ = row_;
        saved_column_ = column_;
        std::fill(cells_.begin(), cells_.end(), EmulatedCell{});
        return;
    }
    // After a resize the normal screen comes back blank here, where a real terminal reflows it.
    if (saved_cells_.size() == cells_.size())
        cells_ = std::move(saved_cells_);
    else
        std::fill(cells_.begin(), cells_.end(), EmulatedCell{});
    saved_cells_.clear();
    row_ = std::min(saved_row_, rows_);
    column_ = std::min(saved_column_, columns_);
}

void TerminalEmulator::SelectGraphicRendition()
{
    std::vector<int> numbers = Numbers(parameters_);
    for (std::size_t at = 0; at < numbers.size(); ++at) {
        int code = numbers[at];
        if (code == 0) {
            foreground_ = background_ = -1;
            bold_ = blink_ = reverse_ = false;
        } else if (code == 1) {
            bold_ = true;
        } else if (code == 22) {
            bold_ = false;
        } else if (code == 5) {
            blink_ = true;
        } else if (code == 25) {
            blink_ = false;
        } else if (code == 7) {
            reverse_ = true;
        } else if (code == 27) {
            reverse_ = false;
        } else if (code >= 30 && code <= 37) {
            foreground_ = ColourOfAnsi(code - 30);
        } else if (code >= 90 && code <= 97) {
            foreground_ = ColourOfAnsi(code - 90 + 8);
        } else if (code >= 40 && code <= 47) {
            background_ = ColourOfAnsi(code - 40);
        } else if (code >= 100 && code <= 107) {
            background_ = ColourOfAnsi(code - 100 + 8);
        } else if (code == 39) {
            foreground_ = -1;
        } else if (code == 49) {
            background_ = -1;
        } else if ((code == 38 || code == 48) && at + 1 < numbers.size()) {
            int colour = -1;
            if (numbers[at + 1] == 5 && at + 2 < numbers.size()) {
                colour = numbers[at + 2] < 16 ? ColourOfAnsi(numbers[at + 2]) : 7;
                at += 2;
            } else if (numbers[at + 1] == 2 && at + 4 < numbers.size()) {
                colour = ColourOfRgb(numbers[at + 2], numbers[at + 3], numbers[at + 4]);
                at += 4;
            }
            (code == 38 ? foreground_ : background_) = colour;
        }
    }
}
