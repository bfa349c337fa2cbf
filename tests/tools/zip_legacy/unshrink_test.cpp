// tests/tools/zip_legacy/unshrink_test.cpp: shrunk streams written code by code.
#include "tests/tools/zip_legacy/legacy_streams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int Control = 256;

// Codes of 9 bits, widened by one after every `Control, 1`, as the encoder asks.
std::vector<std::uint8_t> ShrunkStream(const std::vector<int>& codes)
{
    LsbBitWriter writer;
    int code_size = 9;
    bool after_control = false;
    for (const int code : codes) {
        writer.Bits(static_cast<std::uint32_t>(code), code_size);
        if (after_control && code == 1) ++code_size;
        after_control = code == Control && !after_control;
    }
    return writer.Bytes();
}

std::vector<std::uint8_t> Unshrunk(const std::vector<int>& codes, std::uint64_t size)
{
    const std::vector<std::uint8_t> stream = ShrunkStream(codes);
    return Decoded([&](const ByteSink& sink) { Unshrink(stream, size, sink); });
}

struct ShrinkCase {
    const char* what;
    std::vector<int> codes;
    std::string_view bytes;
};
const ShrinkCase ShrinkCases[] = {
    // 257 = AB, 258 = BA; 259 is used as it is made: AB followed by its own first byte.
    {"codes made on the way", {'A', 'B', 257, 259}, "ABABABA"},
    {"wider codes", {'A', Control, 1, 'B', 257, Control, 1, 'C', 258}, "ABABCBA"},
    // 257 = AB and 258 = BB are leaves and go; 257 is made again as BC, then 258 as CB.
    {"freed codes made again", {'A', 'B', 'B', Control, 2, 'C', 257}, "ABBCBC"},
    // 257 = AB is the prefix of 260 = ABC and stays; the leaves 258 = BC, 259 = CA and 260
    // go, and 258 is made again as CA.
    {"prefixes stay", {'A', 'B', 'C', 257, 'C', Control, 2, 257, 258}, "ABCABCABCA"},
};

TEST(Unshrink, DecodesCodesAsTheEncoderMadeThem)
{
    for (const ShrinkCase& test_case : ShrinkCases) {
        SCOPED_TRACE(test_case.what);
        const auto size = test_case.bytes.size();
        EXPECT_EQ(Unshrunk(test_case.codes, size), BytesOf(test_case.bytes));
    }
}

TEST(Unshrink, StopsAtTheDeclaredSize)
{
    EXPECT_EQ(Unshrunk({'A', 'B', 257, 259}, 5), BytesOf("ABABA"));
}

TEST(Unshrink, RefusesBadStreams)
{
    const std::pair<const char*, std::vector<int>> bad_streams[] = {
        {"a code not yet made", {'A', 300}},
        {"a first code that is not a byte", {257}},
        {"a freed code not made again", {'A', 'B', 'B', 'A', Control, 2, 'C', 259}},
        {"an unknown control code", {'A', Control, 3, 'B'}},
        {"codes wider than 13 bits",
         {'A', Control, 1, Control, 1, Control, 1, Control, 1, Control, 1}},
        {"too few codes for the size", {'A', 'B', 257}},
    };
    for (const auto& [what, codes] : bad_streams) {
        SCOPED_TRACE(what);
        EXPECT_THROW(Unshrunk(codes, 20), LegacyMethodError);
    }
}

TEST(Unshrink, RefusesAStreamCutShort)
{
    const std::vector<std::uint8_t> stream = ShrunkStream({'A', 'B', 257, 259});
    for (std::size_t kept = 0; kept < stream.size(); ++kept) {
        SCOPED_TRACE(kept);
        const std::vector<std::uint8_t> cut(stream.begin(),
                                            stream.begin() + static_cast<std::ptrdiff_t>(kept));
        EXPECT_THROW(Decoded([&](const ByteSink& sink) { Unshrink(cut, 7, sink); }),
                     LegacyMethodError);
    }
}

TEST(Unshrink, AnEmptyMemberNeedsNoData)
{
    EXPECT_TRUE(Decoded([](const ByteSink& sink) { Unshrink({}, 0, sink); }).empty());
}

} // namespace
