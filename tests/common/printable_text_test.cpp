// tests/common/printable_text_test.cpp: every byte a terminal could act on shown as '?'.
#include "common/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableText, KeepsPrintableAsciiAndMasksEveryOtherByte)
{
    std::string every_byte;
    std::string expected;
    for (int code = 0; code < 256; ++code) {
        every_byte += static_cast<char>(code);
        expected += code >= 0x20 && code <= 0x7e ? static_cast<char>(code) : '?';
    }
    EXPECT_EQ(Printable(every_byte), expected);
    EXPECT_EQ(Printable("JAZZ.CMF"), "JAZZ.CMF");
    EXPECT_EQ(Printable(""), "");
}

} // namespace
