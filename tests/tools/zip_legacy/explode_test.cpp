// tests/tools/zip_legacy/explode_test.cpp: imploded streams written token by token over trees
// of our own.
#include "tests/tools/zip_legacy/legacy_streams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::uint16_t LargeWindow = 0x02;
constexpr std::uint16_t LiteralTree = 0x04;

// Bit lengths as sent: a byte count less one, then (run - 1) << 4 | (length - 1) per run.
std::vector<std::uint8_t> TreeBytes(const std::vector<std::pair<int, int>>& runs)
{
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(runs.size() - 1)};
    for (const auto& [run, length] : runs)
        bytes.push_back(static_cast<std::uint8_t>((run - 1) << 4 | (length - 1)));
    return bytes;
}

// `symbols` codes of `length` bits each, as runs of at most 16.
std::vector<std::uint8_t> EvenTree(int symbols, int length)
{
    std::vector<std::pair<int, int>> runs;
    for (int left = symbols; left > 0; left -= 16)
        runs.emplace_back(std::min(left, 16), length);
    return TreeBytes(runs);
}

// An imploded stream over even trees: 8-bit literal codes, 6-bit length and distance codes.
// Codes of one length go out from the top down, so symbol k of n gets code n - 1 - k.
class ImplodedStream {
public:
    explicit ImplodedStream(std::uint16_t flags) : flags_(flags)
    {
        if (flags_ & LiteralTree) Append(EvenTree(256, 8));
        Append(EvenTree(64, 6));
        Append(EvenTree(64, 6));
    }

    ImplodedStream& Literal(std::uint8_t byte)
    {
        bits_.Bits(1, 1);
        if (flags_ & LiteralTree) {
            bits_.Code(255U - byte, 8);
        } else {
            bits_.Byte(byte);
        }
        return *this;
    }

    ImplodedStream& Literals(std::string_view text)
    {
        for (const char byte : text)
            Literal(static_cast<std::uint8_t>(byte));
        return *this;
    }

    ImplodedStream& Match(std::uint32_t distance, std::uint32_t length)
    {
        const int low_bits = (flags_ & LargeWindow) ? 7 : 6;
        const std::uint32_t minimum = (flags_ & LiteralTree) ? 3 : 2;
        bits_.Bits(0, 1).Bits((distance - 1) & ((1U << low_bits) - 1), low_bits);
        bits_.Code(63U - ((distance - 1) >> low_bits), 6);
        const std::uint32_t length_code = std::min<std::uint32_t>(length - minimum, 63);
        bits_.Code(63U - length_code, 6);
        if (length_code == 63) bits_.Byte(static_cast<std::uint8_t>(length - minimum - 63));
        return *this;
    }

    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> bytes = trees_;
        bytes.insert(bytes.end(), bits_.Bytes().begin(), bits_.Bytes().end());
        return bytes;
    }

    std::vector<std::uint8_t> Exploded(std::uint64_t size) const
    {
        const std::vector<std::uint8_t> stream = Bytes();
        return Decoded([&](const ByteSink& sink) { Explode(stream, size, flags_, sink); });
    }

private:
    void Append(const std::vector<std::uint8_t>& bytes)
    {
        trees_.insert(trees_.end(), bytes.begin(), bytes.end());
    }

    std::uint16_t flags_;
    std::vector<std::uint8_t> trees_;
    LsbBitWriter bits_;
};

class ExplodeFlags : public testing::TestWithParam<std::uint16_t> {};

TEST_P(ExplodeFlags, CopiesFromTheWindow)
{
    const std::uint16_t flags = GetParam();
    const std::uint32_t minimum = (flags & LiteralTree) ? 3 : 2;
    std::string history;
    for (int i = 0; i < 400; ++i)
        history += static_cast<char>(i * 7 % 251);
    ImplodedStream stream(flags);
    stream.Literals(history).Match(300, 10); // a distance with high bits in both windows
    stream.Literals("ab").Match(2, 7);       // overlapping its own output
    stream.Match(1, minimum + 63 + 40);      // a length that goes on in an extra byte
    stream.Match(1, minimum);

    std::string expected = history + history.substr(100, 10) + "ab" + "abababa";
    expected += std::string(minimum + 63 + 40 + minimum, 'a');
    EXPECT_EQ(stream.Exploded(expected.size()), BytesOf(expected));
}

TEST_P(ExplodeFlags, ReadsZerosBeforeTheStart)
{
    ImplodedStream stream(GetParam());
    stream.Literal('x').Match(3, 5); // two zeros, the x, then those two zeros again
    const std::string expected{'x', '\0', '\0', 'x', '\0', '\0'};
    EXPECT_EQ(stream.Exploded(6), BytesOf(expected));
}

TEST_P(ExplodeFlags, RefusesAStreamCutShortOrTooShortForItsSize)
{
    ImplodedStream stream(GetParam());
    stream.Literals("abc").Match(3, 30);
    const std::vector<std::uint8_t> whole = stream.Bytes();
    EXPECT_EQ(stream.Exploded(33).size(), 33U);
    EXPECT_THROW(stream.Exploded(34), LegacyMethodError);
    for (std::size_t kept = 0; kept + 1 < whole.size(); ++kept) {
        SCOPED_TRACE(kept);
        const std::vector<std::uint8_t> cut(whole.begin(),
                                            whole.begin() + static_cast<std::ptrdiff_t>(kept));
        EXPECT_THROW(Decoded([&](const ByteSink& sink) { Explode(cut, 33, GetParam(), sink); }),
                     LegacyMethodError);
    }
}

INSTANTIATE_TEST_SUITE_P(AllWindowsAndTrees, ExplodeFlags,
                         testing::Values(0, LargeWindow, LiteralTree, LargeWindow | LiteralTree),
                         [](const testing::TestParamInfo<std::uint16_t>& param_info) {
                             return std::string(param_info.param & LargeWindow ? "Window8K"
                                                                               : "Window4K") +
                                    (param_info.param & LiteralTree ? "ThreeTrees" : "TwoTrees");
                         });

TEST(Explode, UsesTheFullDistanceOfAnEightKilobyteWindow)
{
    std::string history;
    for (int i = 0; i < 8192; ++i)
        history += static_cast<char>(i * 13 % 256);
    ImplodedStream stream(LargeWindow);
    stream.Literals(history).Match(8192, 4);
    EXPECT_EQ(stream.Exploded(8196), BytesOf(history + history.substr(0, 4)));
}

TEST(Explode, OutputBeyondOneWindowArrivesWhole)
{
    // Period 7 over more than one 64 KiB piece of output.
    ImplodedStream stream(0);
    stream.Literals("0123456");
    std::string expected = "0123456";
    while (expected.size() < 200000) {
        stream.Match(7, 2 + 63 + 255);
        for (int i = 0; i < 2 + 63 + 255; ++i)
            expected += expected[expected.size() - 7];
    }
    EXPECT_EQ(stream.Exploded(expected.size()), BytesOf(expected));
}

TEST(Explode, RefusesBadTrees)
{
    const std::vector<std::uint8_t> length_tree = EvenTree(64, 6);
    auto with_distance_tree = [&](std::vector<std::uint8_t> distance_tree) {
        std::vector<std::uint8_t> stream = length_tree;
        stream.insert(stream.end(), distance_tree.begin(), distance_tree.end());
        stream.insert(stream.end(), 16, 0xFF);
        return stream;
    };
    const std::pair<const char*, std::vector<std::uint8_t>> bad_streams[] = {
        {"too few codes", with_distance_tree(EvenTree(48, 6))},
        {"too many codes", with_distance_tree(EvenTree(80, 6))},
        {"more codes than their lengths allow", with_distance_tree(EvenTree(64, 5))},
        // One short code beside 63 long ones that leave room: the short one lands among them.
        {"overlapping codes",
         with_distance_tree(TreeBytes({{1, 1}, {16, 7}, {16, 7}, {16, 7}, {15, 7}}))},
        {"tree bytes past the end", {0x05, 0xF5}},
        {"no trees at all", {}},
    };
    for (const auto& bad_stream : bad_streams) {
        SCOPED_TRACE(bad_stream.first);
        EXPECT_THROW(
            Decoded([&](const ByteSink& sink) { Explode(bad_stream.second, 10, 0, sink); }),
            LegacyMethodError);
    }
}

TEST(Explode, RefusesACodeItsTreeLacks)
{
    // 64 codes of 7 bits use half the code space: every code begins with a zero.
    std::vector<std::uint8_t> stream = EvenTree(64, 6);
    const std::vector<std::uint8_t> distance_tree = EvenTree(64, 7);
    stream.insert(stream.end(), distance_tree.begin(), distance_tree.end());
    LsbBitWriter bits;
    bits.Bits(1, 1).Byte('a').Bits(0, 1).Bits(0, 6).Code(63, 7).Code(63, 6);
    EXPECT_EQ(Decoded([&](const ByteSink& sink) {
                  std::vector<std::uint8_t> good = stream;
                  good.insert(good.end(), bits.Bytes().begin(), bits.Bytes().end());
                  Explode(good, 3, 0, sink);
              }),
              BytesOf("aaa"));
    LsbBitWriter bad_bits;
    bad_bits.Bits(1, 1).Byte('a').Bits(0, 1).Bits(0, 6).Code(0x40, 7).Code(63, 6);
    stream.insert(stream.end(), bad_bits.Bytes().begin(), bad_bits.Bytes().end());
    EXPECT_THROW(Decoded([&](const ByteSink& sink) { Explode(stream, 3, 0, sink); }),
                 LegacyMethodError);
}

TEST(Explode, AnEmptyMemberNeedsNoData)
{
    EXPECT_TRUE(Decoded([](const ByteSink& sink) { Explode({}, 0, LiteralTree, sink); }).empty());
}

} // namespace
