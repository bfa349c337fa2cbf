// tests/common/text_test.cpp: the text operations' edge rules.
#include "common/text.h"

#include <gtest/gtest.h>

#include "common/error_code.h"
#include "tests/support/failure_code.h"

namespace {

TEST(Text, SearchGivesOneBasedPositions)
{
    EXPECT_EQ(Search("JAZZ.CMF", ".CMF"), 5);
    EXPECT_EQ(Search("JAZZ.cmf", ".CMF"), 0); // case matters
    EXPECT_EQ(Search("", "ZIP"), 0);
    EXPECT_EQ(Search("", ""), 0);
    EXPECT_EQ(Search("ABC", ""), 1);
}

TEST(Text, LeftRightAndCharAtFollowTheirEdgeRules)
{
    EXPECT_EQ(Left("SONGS   ZIP", 8), "SONGS   ");
    EXPECT_EQ(Left("ZIP", 8), "ZIP");
    EXPECT_EQ(Left("ZIP", 0), "");
    EXPECT_EQ(Right("  JAZZ.CMF", 8), "JAZZ.CMF");
    EXPECT_EQ(Right("AB", 5), "AB");
    EXPECT_EQ(CharAt("AB", 2), "B");
    EXPECT_EQ(CharAt("AB", 3), "");
    EXPECT_EQ(CodeOf([] { Left("AB", -4); }), ErrorCode::IllegalArgument);
    EXPECT_EQ(CodeOf([] { Right("AB", -1); }), ErrorCode::IllegalArgument);
    EXPECT_EQ(CodeOf([] { CharAt("AB", 0); }), ErrorCode::IllegalArgument);
}

TEST(Text, TrimRemovesTrailingBlanksOnly)
{
    EXPECT_EQ(TrimTrailingBlanks("JAZZ    "), "JAZZ");
    EXPECT_EQ(TrimTrailingBlanks("JAZZ\t "), "JAZZ\t");
    EXPECT_EQ(TrimTrailingBlanks("  A"), "  A");
    EXPECT_EQ(TrimTrailingBlanks("    "), "");
}

TEST(Text, FirstCharCodeAndJoinFailOnTheirLimits)
{
    EXPECT_EQ(FirstCharCode(std::string("\0H", 2)), 0);
    EXPECT_EQ(FirstCharCode("\xE0"), 224);
    EXPECT_EQ(CodeOf([] { FirstCharCode(""); }), ErrorCode::IllegalArgument);
    const std::string half(16384, 'A');
    EXPECT_EQ(Join(half, std::string(16383, 'B')).size(), MaxTextLength);
    EXPECT_EQ(CodeOf([&] { Join(half, half); }), ErrorCode::IllegalArgument);
}

// Only a to z change: the bytes beside them and every byte of 128 and above (code page 437's
// accented letters among them) stay as they are.
TEST(Text, UpperAsciiChangesTheAsciiLettersOnly)
{
    EXPECT_EQ(UpperAscii("greens~1.cmf"), "GREENS~1.CMF");
    EXPECT_EQ(UpperAscii("@[`{az"), "@[`{AZ");
    EXPECT_EQ(UpperAscii("¤à"), "¤à");
    EXPECT_EQ(UpperAscii('q'), 'Q');
}

} // namespace
