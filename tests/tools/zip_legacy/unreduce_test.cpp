// tests/tools/zip_legacy/unreduce_test.cpp: reduced streams written byte by byte, with and
// without follower sets.
#include "tests/tools/zip_legacy/legacy_streams.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

constexpr std::uint8_t Dle = 144;

// The follower sets, from the set for 255 down to the set for 0; unlisted sets are empty.
LsbBitWriter FollowerSets(const std::map<int, std::string>& sets = {})
{
    LsbBitWriter writer;
    for (int last = 255; last >= 0; --last) {
        const auto set = sets.find(last);
        const std::string bytes = set == sets.end() ? std::string() : set->second;
        writer.Bits(static_cast<std::uint32_t>(bytes.size()), 6);
        for (const char byte : bytes)
            writer.Byte(static_cast<std::uint8_t>(byte));
    }
    return writer;
}

// With every follower set empty each byte before expansion is sent as it is.
std::vector<std::uint8_t> PlainStream(const std::vector<std::uint8_t>& bytes)
{
    LsbBitWriter writer = FollowerSets();
    for (const std::uint8_t byte : bytes)
        writer.Byte(byte);
    return writer.Bytes();
}

std::vector<std::uint8_t> Unreduced(const std::vector<std::uint8_t>& stream, std::uint64_t size,
                                    int factor)
{
    return Decoded([&](const ByteSink& sink) { Unreduce(stream, size, factor, sink); });
}

struct ExpandCase {
    const char* what;
    int factor;
    std::vector<std::uint8_t> bytes; // before expansion
    std::string expanded;
};
const ExpandCase ExpandCases[] = {
    {"a DLE and zero stand for DLE",
     1,
     {'a', Dle, 0, 'b'},
     "a\x90"
     "b"},
    {"a copy overlapping itself", 1, {'a', 'b', 'c', Dle, 2, 2}, "abcabcab"},
    {"zeros before the start", 2, {Dle, 1, 9, 'x'}, std::string(4, '\0') + "x"},
    // The lowest four bits all set: the length goes on in the next byte (15 + 10 + 3).
    {"a longer length", 4, {'z', Dle, 0x0F, 10, 0}, std::string(29, 'z')},
};

TEST(Unreduce, ExpandsLengthsAndDistances)
{
    for (const ExpandCase& test_case : ExpandCases) {
        SCOPED_TRACE(test_case.what);
        EXPECT_EQ(
            Unreduced(PlainStream(test_case.bytes), test_case.expanded.size(), test_case.factor),
            BytesOf(test_case.expanded));
    }
}

TEST(Unreduce, EachFactorSplitsTheLeadByteItsOwnWay)
{
    std::vector<std::uint8_t> history;
    for (int i = 0; i < 2100; ++i)
        history.push_back(static_cast<std::uint8_t>(i * 7 % 131));
    // 81h: length 1 + 3 for every factor; the top 1, 2, 3 or 4 bits give the distance's high byte.
    const std::pair<int, std::size_t> distances[] = {{1, 257}, {2, 513}, {3, 1025}, {4, 2049}};
    for (const auto& [factor, distance] : distances) {
        SCOPED_TRACE(factor);
        std::vector<std::uint8_t> bytes = history;
        bytes.insert(bytes.end(), {Dle, 0x81, 0});
        std::vector<std::uint8_t> expected = history;
        const auto from = static_cast<std::ptrdiff_t>(history.size() - distance);
        expected.insert(expected.end(), history.begin() + from, history.begin() + from + 4);
        EXPECT_EQ(Unreduced(PlainStream(bytes), expected.size(), factor), expected);
    }
}

TEST(Unreduce, CodesBytesByTheSetOfTheByteBefore)
{
    LsbBitWriter writer = FollowerSets({{0, "xy"}, {'x', "y"}, {'q', "abcde"}, {'e', "z"}});
    writer.Bits(0, 1).Bits(0, 1); // in the set of 0: x
    writer.Bits(0, 1).Bits(0, 1); // the only one of x's set, which still takes a bit: y
    writer.Byte('q');             // y has no set: a plain byte
    writer.Bits(0, 1).Bits(4, 3); // the fifth of q's set: e
    writer.Bits(1, 1).Byte('!');  // e has a set, but a one first sends a plain byte
    EXPECT_EQ(Unreduced(writer.Bytes(), 5, 1), BytesOf("xyqe!"));
}

TEST(Unreduce, RefusesBadStreams)
{
    LsbBitWriter oversized_set;
    oversized_set.Bits(33, 6);
    for (int i = 0; i < 33; ++i)
        oversized_set.Byte('a');
    LsbBitWriter index_past_set = FollowerSets({{0, "abc"}});
    index_past_set.Bits(0, 1).Bits(3, 2);
    LsbBitWriter index_past_lone_follower = FollowerSets({{0, "a"}});
    index_past_lone_follower.Bits(0, 1).Bits(1, 1);
    const std::pair<const char*, std::vector<std::uint8_t>> bad_streams[] = {
        {"a set of more than 32", oversized_set.Bytes()},
        {"an index past its set", index_past_set.Bytes()},
        {"an index past a set of one", index_past_lone_follower.Bytes()},
        {"sets cut short", std::vector<std::uint8_t>(100, 0)},
        {"too few bytes for the size", PlainStream({'a', 'b', Dle, 1})},
    };
    for (const auto& [what, stream] : bad_streams) {
        SCOPED_TRACE(what);
        EXPECT_THROW(Unreduced(stream, 10, 1), LegacyMethodError);
    }
    for (const int factor : {0, 5})
        EXPECT_THROW(Unreduced(PlainStream({'a'}), 1, factor), LegacyMethodError);
}

TEST(Unreduce, StopsAtTheDeclaredSizeEvenInsideACopy)
{
    EXPECT_EQ(Unreduced(PlainStream({'a', 'b', Dle, 20, 1}), 6, 1), BytesOf("ababab"));
}

} // namespace
