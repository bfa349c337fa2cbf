// console/command_output.cpp: an outside command's output on the console, written like a
// teletype: its escape sequences dropped whole, its UTF-8 turned into code page 437.
#include <algorithm>

#include "common/cp437.h"
#include "console/console.h"
#include "console/control_codes.h"

void Console::BeginCommand()
{
    in_command_ = true; // the cursor shows; output is shown as it comes, batch or not
    escape_state_ = EscapeState::None;
    utf8_sequence_.clear();
    Show();
}

void Console::EndCommand()
{
    EndUtf8Sequence(); // the command may have ended inside a character
    escape_state_ = EscapeState::None;
    in_command_ = false;
    if (row_ == ScreenRows) LineEnd();
    Show();
}

void Console::CheckWindow()
{
    display_.CheckResize();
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
    case CarriageReturn: column_ = 1; return; // the same row: no line end
    case LineFeed: LineEnd(); return;
    case Backspace:
        column_ = std::max<Integer>(1, std::min<Integer>(column_ - 1, ScreenColumns));
        return;
    case Bell:
    case Tab:
    case Home:
    case FormFeed:
    case CursorRight:
    case CursorLeft:
    case CursorUp:
    case CursorDown: WriteControl(byte); return;
    default: break;
    }
    if (byte < 0x20 || byte == Delete) return; // other controls are not printable: dropped
    PutGlyph(byte);
}

// A whole sequence becomes its glyph, a cut-off one a question mark.
void Console::EndUtf8Sequence()
{
    if (utf8_sequence_.empty()) return;
    PutGlyph(static_cast<std::uint8_t>(Utf8ToCp437(utf8_sequence_)[0]));
    utf8_sequence_.clear();
}
