// tests/common/cp437_test.cpp: the code page 437 glyphs and their reverse.
#include <gtest/gtest.h>

#include "common/cp437.h"

namespace {

struct GlyphCase {
    std::uint8_t code;
    char32_t code_point;
};
// Codes 0 and 255 pin both ends of the table; 1 to 31 and 127 stand for printable glyphs here, not
// control characters.
constexpr GlyphCase GlyphCases[] = {
    {0, U' '},        {1, U'\u263A'},   {3, U'\u2665'},   {7, U'\u2022'},   {13, U'\u266A'},
    {24, U'\u2191'},  {31, U'\u25BC'},  {65, U'A'},       {127, U'\u2302'}, {128, U'\u00C7'},
    {130, U'\u00E9'}, {176, U'\u2591'}, {179, U'\u2502'}, {196, U'\u2500'}, {201, U'\u2554'},
    {219, U'\u2588'}, {225, U'\u00DF'}, {227, U'\u03C0'}, {254, U'\u25A0'}, {255, U'\u00A0'},
};

TEST(Cp437, GlyphsAreTheCodePagesOwn)
{
    for (const auto& test_case : GlyphCases) {
        SCOPED_TRACE(static_cast<int>(test_case.code));
        EXPECT_EQ(Cp437ToCodePoint(test_case.code), test_case.code_point);
    }
    // The UTF-8 length follows the code point: U+2500 takes three bytes, U+00E9 two and an ASCII
    // letter one.
    EXPECT_EQ(Cp437ToUtf8(196), "\xe2\x94\x80");
    EXPECT_EQ(Cp437ToUtf8(130), "\xc3\xa9");
    EXPECT_EQ(Cp437ToUtf8('Z'), "Z");
}

TEST(Cp437, EveryCodeButZeroReadsBackAsItself)
{
    // Starts at 1 because codes 0 and 32 share the blank. The counter is an int, since a uint8_t
    // would wrap from 255 to 0 and never end the loop.
    for (int code = 1; code < 256; ++code) {
        auto character = static_cast<std::uint8_t>(code);
        EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(character)), std::string(1, static_cast<char>(code)))
            << code;
    }
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(0)), " "); // the blank of code 0 reads as 32
}

TEST(Cp437, WhatHasNoGlyphBecomesTheSubstitute)
{
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    EXPECT_EQ(Utf8ToCp437("a\xe2\x82\xac"
                          "b"),
              "a?b");                                 // the euro sign
    // Substitutes are not counted per byte: these two bytes give two, the two of the cut-off
    // sequence below only one.
    EXPECT_EQ(Utf8ToCp437("\xc0\x80"), "??");         // an overlong zero
    EXPECT_EQ(Utf8ToCp437("\xe2\x94"), "?");          // cut off
    EXPECT_EQ(Utf8ToCp437("\xed\xa0\x80", '#'), "#"); // a surrogate
    EXPECT_EQ(CodePointToCp437(U'\u2603'), std::nullopt);
}

} // namespace
