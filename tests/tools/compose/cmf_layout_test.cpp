// tests/tools/compose/cmf_layout_test.cpp: the header, instrument block and event stream of a
// composed song read back as the score wrote them.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/compose/cmf_reader.h"
#include "tools/compose/compose.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* TwoVoices = R"(
title "Layout"
composer "Tester"
remarks "Two voices, one patch change"
tempo 120
voice lead channel=1 patch=flute gate=50
voice low channel=3 patch=bass gate=100 tune=-8
lead: C4:4 E4:8 mark=2 G4:8 r:4 patch=bell C5+E5:4 ~:4
low: C2:2 vel=80 G2:2
)";

std::array<std::uint8_t, 16> RecordOf(const char* name)
{
    return InstrumentRecord(FindBankPatch(name)->registers);
}

TEST(CmfLayout, HeaderAndInstrumentsDescribeTheSong)
{
    const ReadCmf song = ReadCmfFile(ComposeCmf(TwoVoices));
    EXPECT_EQ(song.signature, "CTMF");
    EXPECT_EQ(song.version, 0x0101u);
    EXPECT_EQ(song.instrument_offset, 0x28u);
    EXPECT_EQ(song.ticks_per_quarter, 96u);
    EXPECT_EQ(song.ticks_per_second, 192u); // 96 ticks a quarter, two quarters a second
    EXPECT_EQ(song.basic_tempo, 120u);
    EXPECT_EQ(song.title, "Layout");
    EXPECT_EQ(song.composer, "Tester");
    EXPECT_EQ(song.remarks, "Two voices, one patch change");
    const std::array<std::uint8_t, 16> in_use{1, 0, 1};
    EXPECT_EQ(song.channel_in_use, in_use);
    // Patches in order of first use, voice by voice: the lead's two, then the bass.
    ASSERT_EQ(song.instrument_count, 3u);
    EXPECT_EQ(song.instruments[0], RecordOf("flute"));
    EXPECT_EQ(song.instruments[1], RecordOf("bell"));
    EXPECT_EQ(song.instruments[2], RecordOf("bass"));
    // The strings follow the instruments, and the music follows the strings.
    EXPECT_EQ(song.title_offset, 0x28u + 3 * 16);
    EXPECT_EQ(song.composer_offset, song.title_offset + 7);
    EXPECT_EQ(song.remarks_offset, song.composer_offset + 7);
    EXPECT_EQ(song.music_offset, song.remarks_offset + 29);
    EXPECT_DOUBLE_EQ(song.Seconds(), 2.5); // five quarters at 120
}

TEST(CmfLayout, EventStreamPlaysTheScoreInBothNoteOffStyles)
{
    struct StyleCase {
        const char* directive;
        std::uint8_t off_kind, off_velocity;
    };
    for (const StyleCase style :
         {StyleCase{"noteoff zero", 0x90, 0x00}, StyleCase{"noteoff real", 0x80, 0x40}}) {
        SCOPED_TRACE(style.directive);
        const auto off = [&](std::int64_t tick, int channel, std::uint8_t key) {
            return ReadEvent{
                tick,
                {static_cast<std::uint8_t>(style.off_kind | channel), key, style.off_velocity}};
        };
        const std::vector<ReadEvent> expected{
            {0, {0xC0, 0}},         {0, {0xC2, 2}},
            {0, {0xB2, 0x69, 8}},   {0, {0x90, 60, 100}},
            {0, {0x92, 36, 100}},   off(48, 0, 60),
            {96, {0x90, 64, 100}},  off(120, 0, 64),
            {144, {0xB0, 0x66, 2}}, {144, {0x90, 67, 100}},
            off(168, 0, 67),        off(192, 2, 36),
            {192, {0x92, 43, 80}},  {288, {0xC0, 1}},
            {288, {0x90, 72, 100}}, {288, {0x90, 76, 100}},
            off(384, 0, 72),        off(384, 0, 76),
            off(384, 2, 43),        {480, {0xFF, 0x2F, 0x00}},
        };
        const ReadCmf song =
            ReadCmfFile(ComposeCmf(std::string(style.directive) + "\n" + TwoVoices));
        EXPECT_EQ(song.events, expected);
    }
}

TEST(CmfLayout, RepeatedStatusBytesAreLeftOutAndDeltasAreVariableLength)
{
    // A whole note at 60 is 384 ticks: 83h 00 as a variable-length quantity.
    const ReadCmf song = ReadCmfFile(ComposeCmf("tempo 60\nvoice v channel=2 patch=organ gate=100\n"
                                                "v: C4:1 D4:4\n"));
    const Bytes expected{0x00, 0xC1, 0x00,      // program 0
                         0x00, 0x91, 60,   100, // C4 on
                         0x83, 0x00, 60,   0,   // C4 off after 384 ticks, running status
                         0x00, 62,   100,       // D4 on
                         0x60, 62,   0,         // D4 off after 96 ticks
                         0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(song.stream, expected);
    EXPECT_EQ(song.ticks_per_second, 96u);
}

TEST(CmfLayout, TempoThatIsNoMultipleOfFiveKeepsEveryNoteOnAWholeTick)
{
    const ReadCmf song = ReadCmfFile(ComposeCmf("tempo 97\nvoice v channel=1 patch=piano gate=100\n"
                                                "v: C4:12 D4 E4 F4:4\n"));
    EXPECT_EQ(song.ticks_per_quarter, 480u);
    EXPECT_EQ(song.ticks_per_second, 776u); // 480 * 97 / 60
    EXPECT_EQ(song.basic_tempo, 97u);
    ASSERT_GE(song.events.size(), 4u);
    EXPECT_EQ(song.events[3].tick, 160); // the second triplet eighth
    EXPECT_EQ(song.end_tick, 960);
    EXPECT_NEAR(song.Seconds(), 2 * 60.0 / 97, 1e-9);
}

TEST(CmfLayout, RhythmModeIsSwitchedOnBeforeTheFirstNote)
{
    const ReadCmf song = ReadCmfFile(ComposeCmf("rhythm on\nvoice kick channel=12 patch=kick\n"
                                                "voice bass channel=2 patch=bass\n"
                                                "kick: C2 C2\nbass: C2:2\n"));
    ASSERT_FALSE(song.events.empty());
    EXPECT_EQ(song.events[0], (ReadEvent{0, {0xB1, 0x67, 1}})); // on the lowest channel in use
    EXPECT_EQ(song.channel_in_use[11], 1);
    EXPECT_EQ(song.title_offset, 0u); // no title, composer or remarks: offsets 0
    EXPECT_EQ(song.composer_offset, 0u);
    EXPECT_EQ(song.remarks_offset, 0u);
}

TEST(CmfLayout, LevelSoftensTheHeardOperatorsOnly)
{
    const ReadCmf song = ReadCmfFile(ComposeCmf("voice a channel=1 patch=flute level=-6\n"
                                                "voice b channel=2 patch=organ level=-3\n"
                                                "a: C4\nb: C4\n"));
    ASSERT_EQ(song.instruments.size(), 2u);
    const auto flute = RecordOf("flute"), organ = RecordOf("organ");
    EXPECT_EQ(song.instruments[0][2], flute[2]);     // FM: the modulator keeps its level
    EXPECT_EQ(song.instruments[0][3], flute[3] + 8); // 6 dB are 8 steps of 0.75 dB
    EXPECT_EQ(song.instruments[1][2], organ[2] + 4); // additive: both operators are heard
    EXPECT_EQ(song.instruments[1][3], organ[3] + 4);
}

} // namespace
