// common/text.h: the jukebox's integers and texts, and the text operations with their edge rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using Integer = std::int16_t;
using Text = std::string;

constexpr std::size_t MaxTextLength = 32767;

// 1-based position of the first occurrence of pattern, 0 when there is none.
Integer Search(std::string_view text, std::string_view pattern);
Text Left(std::string_view text, Integer count);      // count < 0 fails with 5
Text Right(std::string_view text, Integer count);     // count < 0 fails with 5
Text CharAt(std::string_view text, Integer position); // position < 1 fails with 5
Text TrimTrailingBlanks(std::string_view text);       // code 32 only
Integer Length(std::string_view text);
Integer FirstCharCode(std::string_view text);               // empty text fails with 5
Text Join(std::string_view first, std::string_view second); // over 32,767 bytes fails with 5

// ASCII letters a to z as A to Z; every other byte as it is (no locale, no code page).
char UpperAscii(char c);
std::string UpperAscii(std::string_view text);
