// console/control_codes.h: the character codes the console acts on instead of showing a glyph,
// in written text and in an outside command's output.
#pragma once

#include <cstdint>

// The control actions of written text; every other code is a glyph.
constexpr std::uint8_t Bell = 7;            // the host's beep
constexpr std::uint8_t Tab = 9;             // blanks to the next tab stop
constexpr std::uint8_t LineFeed = 10;       // a line end
constexpr std::uint8_t Home = 11;           // row 1, column 1
constexpr std::uint8_t FormFeed = 12;       // rows 1 to 24 cleared, then row 1, column 1
constexpr std::uint8_t CarriageReturn = 13; // a line end
constexpr std::uint8_t CursorRight = 28;
constexpr std::uint8_t CursorLeft = 29;
constexpr std::uint8_t CursorUp = 30;
constexpr std::uint8_t CursorDown = 31;

// Further codes that only an outside command's output gives a meaning.
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Cancel = 0x18;     // ends an escape sequence, unshown
constexpr std::uint8_t Substitute = 0x1A; // the same
constexpr std::uint8_t Escape = 0x1B;     // starts an escape sequence
constexpr std::uint8_t Delete = 0x7F;     // not printable: dropped
