// tests/console/key_decoder_test.cpp: terminal bytes into key presses, on a clock of the test's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_decoder.h"

namespace {

using Clock = KeyDecoder::Clock;
using std::chrono::milliseconds;

std::string Extended(int scan_code)
{
    return std::string{'\0', static_cast<char>(scan_code)};
}

// Feeds the bytes at one instant, then reads every key a long moment later.
std::vector<std::string> Decode(std::string_view bytes)
{
    KeyDecoder decoder;
    const Clock::time_point start{};
    for (char byte : bytes)
        decoder.Feed(static_cast<std::uint8_t>(byte), start);
    std::vector<std::string> keys;
    while (auto key = decoder.Next(start + milliseconds(100)))
        keys.push_back(*key);
    return keys;
}

struct SequenceCase {
    const char* bytes;
    std::vector<std::string> keys;
};
const SequenceCase SequenceCases[] = {
    {"\x1b[A", {Extended(72)}},
    {"\x1b[B", {Extended(80)}},
    {"\x1b[D", {Extended(75)}},
    {"\x1b[C", {Extended(77)}},
    {"\x1bOA", {Extended(72)}},
    {"\x1b[H", {Extended(71)}},
    {"\x1b[F", {Extended(79)}},
    {"\x1b[1~", {Extended(71)}},
    {"\x1b[4~", {Extended(79)}},
    {"\x1b[5~", {Extended(73)}},
    {"\x1b[6~", {Extended(81)}},
    {"\x1b[2~", {Extended(82)}},
    {"\x1b[3~", {Extended(83)}},
    {"\x1bOP", {Extended(59)}},
    {"\x1bOS", {Extended(62)}},
    {"\x1b[15~", {Extended(63)}},
    {"\x1b[21~", {Extended(68)}},
    {"\x1b[[A", {Extended(59)}},
    {"\x1b[1;2P", {Extended(84)}},
    {"\x1b[15;5~", {Extended(98)}},
    {"\x1b[21;3~", {Extended(113)}},
    {"\x1b[1;5D", {Extended(115)}},
    {"\x1b[1;2A", {Extended(72)}},
    {"\x1bh", {Extended(35)}},
    {"\x1b"
     "1",
     {Extended(120)}},
    {"H", {"H"}},
    {"\r", {"\r"}},
    {"\x03", {"\x03"}},
    {"\x7f", {"\b"}},
    {"\xc3\xa9", {"\x82"}},
    {"\x1b\x1b[A", {"\x1b", Extended(72)}},
    {"\x1b\r", {"\x1b", "\r"}},
    // Unknown sequences are dropped whole, and what follows them still counts.
    {"\x1b[99~x", {"x"}},
    {"\x1b[Zx", {"x"}},
    {"\x1b[?1;2cx", {"x"}},
    {"\x1bOjx", {"x"}},
    {"\x1b[<0;1;2Mx", {"x"}},
    {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12~x", {"x"}},
    {"\xe2\x82\xacx", {"x"}},
    {"\x1b"
     "!x",
     {"x"}},
};

TEST(KeyDecoder, TranslatesTheTerminalsSequences)
{
    for (const auto& test_case : SequenceCases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(test_case.bytes)));
        EXPECT_EQ(Decode(test_case.bytes), test_case.keys);
    }
}

TEST(KeyDecoder, TellsALoneEscFromASequenceByTheWait)
{
    KeyDecoder decoder;
    const Clock::time_point start{};
    decoder.Feed(0x1b, start);
    EXPECT_EQ(decoder.Next(start + milliseconds(10)), std::nullopt);
    ASSERT_TRUE(decoder.TimeToDecide(start + milliseconds(10)).has_value());
    EXPECT_EQ(*decoder.TimeToDecide(start + milliseconds(10)), milliseconds(15));
    decoder.Feed('[', start + milliseconds(20)); // within the wait: a sequence
    decoder.Feed('A', start + milliseconds(21));
    EXPECT_EQ(decoder.Next(start + milliseconds(21)), Extended(72));
    EXPECT_FALSE(decoder.TimeToDecide(start + milliseconds(21)).has_value());

    decoder.Feed(0x1b, start + milliseconds(100));
    EXPECT_EQ(decoder.Next(start + milliseconds(124)), std::nullopt);
    EXPECT_EQ(decoder.Next(start + milliseconds(125)), "\x1b");
    EXPECT_FALSE(decoder.HasPendingBytes());
}

TEST(KeyDecoder, DropsASequenceThatStopsHalfway)
{
    KeyDecoder decoder;
    const Clock::time_point start{};
    for (char byte : std::string_view("\x1b[1;"))
        decoder.Feed(static_cast<std::uint8_t>(byte), start);
    EXPECT_EQ(decoder.Next(start + milliseconds(5)), std::nullopt);
    EXPECT_EQ(decoder.Next(start + milliseconds(30)), std::nullopt);
    EXPECT_FALSE(decoder.HasPendingBytes());
    decoder.Feed('k', start + milliseconds(31));
    EXPECT_EQ(decoder.Next(start + milliseconds(31)), "k");
}

TEST(KeyDecoder, KeepsKeysInTheOrderTyped)
{
    EXPECT_EQ(Decode("a\x1b[Bb\x1bOQc"),
              (std::vector<std::string>{"a", Extended(80), "b", Extended(60), "c"}));
}

} // namespace
