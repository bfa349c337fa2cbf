// console/console.cpp: the screen model's operations, their limits, and the key reads.
#include "console/console.h"

#include <algorithm>
#include <cstring>

#include "common/error_code.h"
#include "console/cp437.h"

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
        case 7:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 28:
        case 29:
        case 30:
        case 31: WriteControl(code); break;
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
    return keyboard_.PollKey().value_or(Text());
}

Text Console::WaitKey()
{
    for (;;) {
        if (auto key = keyboard_.PollKey()) return key->substr(0, 1); // an extended key: 0 alone
        keyboard_.WaitUntilReady();
    }
}

void Console::WaitUntilKeyReady()
{
    keyboard_.WaitUntilReady();
}

void Console::BeginCommand()
{
    cursor_visible_ = true;
    escape_state_ = EscapeState::None;
    utf8_sequence_.clear();
    Show();
}

void Console::EndCommand()
{
    EndUtf8Sequence(); // the command may have ended inside a character
    escape_state_ = EscapeState::None;
    cursor_visible_ = false;
    if (row_ == ScreenRows) LineEnd();
    Show();
}

void Console::CheckWindow()
{
    display_.CheckResize();
}

void Console::Refresh()
{
    Show();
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
    case 7: display_.Beep(); break;
    case 9: do { PutGlyph(Blank);
        } while ((column_ - 1) % 8 != 0);
        break;
    case 10:
    case 13: LineEnd(); break;
    case 11:
        row_ = 1;
        column_ = 1;
        break;
    case 12:
        ClearRows(1, WindowLastRow);
        row_ = 1;
        column_ = 1;
        break;
    case 28:
        if (column_ < ScreenColumns) {
            ++column_;
        } else if (row_ >= WindowLastRow) {
            column_ = ScreenColumns;
        } else {
            ++row_;
            column_ = 1;
        }
        break;
    case 29:
        if (column_ > 1) {
            column_ = std::min<Integer>(column_ - 1, ScreenColumns);
        } else if (row_ != 1 && row_ != ScreenRows) {
            --row_;
            column_ = ScreenColumns;
        }
        break;
    case 30:
        if (row_ != 1 && row_ != ScreenRows) --row_;
        break;
    case 31:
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
    display_.Show(screen_,
                  CursorState{row_, std::min<int>(column_, ScreenColumns), cursor_visible_});
}

void Console::WriteCommandOutput(std::string_view bytes)
{
    for (char byte : bytes)
        CommandByte(static_cast<std::uint8_t>(byte));
    Show();
}

// Escape sequences are dropped whole: CSI (ESC [ ... final), strings (OSC, DCS and the like, up
// to BEL or ESC \), ESC with intermediates and a final, and two-byte ESC x. CAN and SUB cancel.
void Console::CommandByte(std::uint8_t byte)
{
    constexpr std::uint8_t Escape = 0x1B, Cancel = 0x18, Substitute = 0x1A, Bell = 0x07;
    switch (escape_state_) {
    case EscapeState::None: break;
    case EscapeState::Escape:
        if (byte == '[') {
            escape_state_ = EscapeState::ControlSequence;
        } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
            escape_state_ = EscapeState::String;
        } else if (byte >= 0x20 && byte <= 0x2F) {
            escape_state_ = EscapeState::Intermediate;
        } else if (byte == Escape) {
            // a second ESC starts afresh
        } else if (byte >= 0x30 && byte <= 0x7E) {
            escape_state_ = EscapeState::None;
        } else {
            escape_state_ = EscapeState::None;
            if (byte != Cancel && byte != Substitute) CommandCharacter(byte);
        }
        return;
    case EscapeState::Intermediate:
    case EscapeState::ControlSequence: {
        // Parameters and intermediates go on; in ESC with intermediates only the latter do.
        const std::uint8_t highest_continuation =
            escape_state_ == EscapeState::ControlSequence ? 0x3F : 0x2F;
        if (byte >= 0x20 && byte <= highest_continuation) return;
        escape_state_ = EscapeState::None;
        if (byte >= 0x30 && byte <= 0x7E) return; // the final byte
        if (byte == Escape) {
            escape_state_ = EscapeState::Escape;
            return;
        }
        if (byte != Cancel && byte != Substitute) CommandCharacter(byte); // a broken sequence
        return;
    }
    case EscapeState::String:
        if (byte == Bell || byte == Cancel || byte == Substitute) escape_state_ = EscapeState::None;
        if (byte == Escape) escape_state_ = EscapeState::StringEscape;
        return;
    case EscapeState::StringEscape:
        if (byte == '\\') {
            escape_state_ = EscapeState::None;
            return;
        }
        escape_state_ = EscapeState::Escape; // the ESC ended the string and starts a sequence
        CommandByte(byte);
        return;
    }
    if (byte == Escape) {
        EndUtf8Sequence();
        escape_state_ = EscapeState::Escape;
        return;
    }
    CommandCharacter(byte);
}

// Outside escape sequences: the teletype's controls, the console's own control codes, and UTF-8.
void Console::CommandCharacter(std::uint8_t byte)
{
    if (!utf8_sequence_.empty()) {
        if ((byte & 0xC0) == 0x80) {
            utf8_sequence_.push_back(static_cast<char>(byte));
            if (utf8_sequence_.size() == static_cast<std::size_t>(Utf8SequenceLength(
                                             static_cast<std::uint8_t>(utf8_sequence_[0]))))
                EndUtf8Sequence();
            return;
        }
        EndUtf8Sequence(); // the sequence broke off; the byte stands for itself
    }
    if (byte >= 0x80) {
        if (Utf8SequenceLength(byte) == 0)
            PutGlyph('?');
        else
            utf8_sequence_.push_back(static_cast<char>(byte));
        return;
    }
    switch (byte) {
    case '\r': column_ = 1; return; // the same row: no line end
    case '\n': LineEnd(); return;
    case '\b':
        column_ = std::max<Integer>(1, std::min<Integer>(column_ - 1, ScreenColumns));
        return;
    case 7:
    case 9:
    case 11:
    case 12:
    case 28:
    case 29:
    case 30:
    case 31: WriteControl(byte); return;
    default: break;
    }
    if (byte < 0x20 || byte == 0x7F) return; // other controls are not printable: dropped
    PutGlyph(byte);
}

// A whole sequence becomes its glyph, a cut-off one a question mark.
void Console::EndUtf8Sequence()
{
    if (utf8_sequence_.empty()) return;
    PutGlyph(static_cast<std::uint8_t>(Utf8ToCp437(utf8_sequence_)[0]));
    utf8_sequence_.clear();
}
