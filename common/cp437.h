// common/cp437.h: the glyphs of code page 437 as Unicode, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The code point shown for a character code; codes 0 to 31 and 127 are the display's symbols
// (smiley, card suits, arrows...), 0 is a blank and 255 a no-break space.
char32_t Cp437ToCodePoint(std::uint8_t character);

// The glyph of a character code as UTF-8 (one to three bytes).
std::string_view Cp437ToUtf8(std::uint8_t character);

// The character code whose glyph is code_point, if there is one. A blank maps to 32.
std::optional<std::uint8_t> CodePointToCp437(char32_t code_point);

// The bytes of the UTF-8 sequence that starts with lead: 1 to 4, or 0 when lead cannot start one.
int Utf8SequenceLength(std::uint8_t lead);

// A UTF-8 text into character codes; a character with no glyph (or a broken sequence) becomes
// substitute.
std::string Utf8ToCp437(std::string_view utf8, std::uint8_t substitute = '?');
