// console/console.cpp: the screen model's operations, their limits, and the key reads.
#include "console/console.h"

#include <algorithm>
#include <cstring>

#include "common/error_code.h"
#include "console/control_codes.h"

namespace {

constexpr int WindowLastRow = 24; // rows 1 to 24 scroll; row 25 never does
constexpr int PendingColumn = ScreenColumns + 1;
constexpr std::uint8_t Blank = ' ';

bool InRange(std::optional<Integer> value, Integer lowest, Integer highest)
{
    return !value || (*value >= lowest && *value <= highest);
}

} // namespace

Console::Console(Display& display, Keyboard& keyboard) : display_(display), keyboard_(keyboard)
{
    for (std::size_t cell = 0; cell < ScreenBytes; cell += 2) {
        screen_.bytes[cell] = Blank;
        screen_.bytes[cell + 1] = attribute_;
    }
    Show();
}

void Console::SetColour(std::optional<Integer> foreground, std::optional<Integer> background)
{
    if (!InRange(foreground, 0, 31) || !InRange(background, 0, 15))
        Raise(ErrorCode::IllegalArgument);
    foreground_ = foreground.value_or(foreground_);
    background_ = background.value_or(background_);
    // Bit 3 of the background never reaches the cell; a foreground of 16 or more blinks.
    attribute_ = static_cast<std::uint8_t>((foreground_ >= 16 ? 0x80 : 0) + (background_ % 8) * 16 +
                                           foreground_ % 16);
}

void Console::MoveCursor(std::optional<Integer> row, std::optional<Integer> column)
{
    if (!InRange(row, 1, ScreenRows) || !InRange(column, 1, ScreenColumns))
        Raise(ErrorCode::IllegalArgument);
    row_ = row.value_or(row_);
    column_ = column.value_or(column_);
    Show();
}

void Console::ClearScreen()
{
    ClearRows(1, WindowLastRow);
    ClearRows(ScreenRows, ScreenRows);
    row_ = 1;
    column_ = 1;
    Show();
}

void Console::WriteText(std::string_view text, bool end_line)
{
    // A text that does not fit on the rest of the row starts on the next one, unless it
    // already starts at column 1 (then it runs on over the row ends).
    if (text.size() > static_cast<std::size_t>(PendingColumn - column_) && column_ != 1) LineEnd();
    for (char character : text) {
        auto code = static_cast<std::uint8_t>(character);
        switch (code) {
        case Bell:
        case Tab:
        case LineFeed:
        case Home:
        case FormFeed:
        case CarriageReturn:
        case CursorRight:
        case CursorLeft:
        case CursorUp:
        case CursorDown: WriteControl(code); break;
        default: PutGlyph(code); break;
        }
    }
    if (end_line) LineEnd();
    Show();
}

Integer Console::CursorRowQuery() const
{
    if (column_ != PendingColumn) return row_;
    return row_ >= WindowLastRow ? WindowLastRow : static_cast<Integer>(row_ + 1);
}

Text Console::PollKey()
{
    Present();
    return keyboard_.PollKey().value_or(Text());
}

Text Console::WaitKey()
{
    Present();
    for (;;) {
        if (auto key = keyboard_.PollKey()) return key->substr(0, 1); // an extended key: 0 alone
        keyboard_.WaitUntilReady();
    }
}

void Console::WaitUntilKeyReady()
{
    Present();
    keyboard_.WaitUntilReady();
}

void Console::Refresh()
{
    Show();
}

void Console::Present()
{
    if (held_) ShowNow();
}

void Console::LineEnd()
{
    column_ = 1;
    if (row_ == ScreenRows) row_ = WindowLastRow;
    if (row_ == WindowLastRow)
        ScrollWindow();
    else
        ++row_;
}

void Console::PutGlyph(std::uint8_t character)
{
    if (column_ == PendingColumn) LineEnd();
    screen_.Character(row_, column_) = character;
    screen_.Attribute(row_, column_) = attribute_;
    ++column_;
}

void Console::WriteControl(std::uint8_t code)
{
    switch (code) {
    case Bell:
        Present(); // what came before the bell is seen when it sounds
        display_.Beep();
        break;
    case Tab: do { PutGlyph(Blank);
        } while ((column_ - 1) % 8 != 0);
        break;
    case LineFeed:
    case CarriageReturn: LineEnd(); break;
    case Home:
        row_ = 1;
        column_ = 1;
        break;
    case FormFeed:
        ClearRows(1, WindowLastRow);
        row_ = 1;
        column_ = 1;
        break;
    case CursorRight:
        if (column_ < ScreenColumns) {
            ++column_;
        } else if (row_ >= WindowLastRow) {
            column_ = ScreenColumns;
        } else {
            ++row_;
            column_ = 1;
        }
        break;
    case CursorLeft:
        if (column_ > 1) {
            column_ = std::min<Integer>(column_ - 1, ScreenColumns);
        } else if (row_ != 1 && row_ != ScreenRows) {
            --row_;
            column_ = ScreenColumns;
        }
        break;
    case CursorUp:
        if (row_ != 1 && row_ != ScreenRows) --row_;
        break;
    case CursorDown:
        if (row_ < WindowLastRow) ++row_;
        break;
    default: break;
    }
}

void Console::ScrollWindow()
{
    constexpr std::size_t RowBytes = ScreenColumns * 2;
    std::memmove(screen_.bytes.data(), screen_.bytes.data() + RowBytes,
                 (WindowLastRow - 1) * RowBytes);
    ClearRows(WindowLastRow, WindowLastRow);
}

void Console::ClearRows(int first_row, int last_row)
{
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            screen_.Character(row, column) = Blank;
            screen_.Attribute(row, column) = attribute_;
        }
    }
}

void Console::Show()
{
    if (batches_ > 0 && !in_command_) {
        held_ = true;
        return;
    }
    ShowNow();
}

void Console::ShowNow()
{
    held_ = false;
    display_.Show(screen_, CursorState{row_, std::min<int>(column_, ScreenColumns), in_command_});
}
