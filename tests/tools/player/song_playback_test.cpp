// tests/tools/player/song_playback_test.cpp: live play's song: a jump leaves every register as
// playing to the same point does, on the shared songs and on our own; the volume on its frames.
#include "tools/player/song_playback.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/cmf_writer.h"
#include "tests/support/files.h"
#include "tests/tools/player/player_test_support.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/register_image.h"
#include "tools/player/song_check.h"

namespace {

using namespace std::chrono_literals;

// At the chip's own rate a frame is one of the chip's: playing to a frame and jumping to it
// name the same point of the song's time (through the resampler the chip runs a little ahead
// of the frames given).
constexpr int RateHz = ChipRateHz;

// Plays the song to `frame` in the sound device's pieces; the chip's registers there.
std::array<std::uint8_t, 256> RegistersAfterPlaying(const SongFile& song, std::uint64_t frame)
{
    RegisterImage chip; // the registers the writes leave, without sound
    SongPlayback playback(song, chip, RateHz, 1h, 2);
    std::vector<std::int16_t> buffer(2 * 512);
    while (playback.Position() < frame && !playback.Ended()) {
        const auto frames = std::min<std::uint64_t>(512, frame - playback.Position());
        playback.Render(std::span(buffer).first(2 * frames));
    }
    EXPECT_EQ(playback.State().registers, chip.Registers());
    return chip.Registers();
}

// Plays the song to `from`, then jumps to `frame`.
std::array<std::uint8_t, 256> RegistersAfterJumping(const SongFile& song, std::uint64_t from,
                                                    std::uint64_t frame)
{
    RegisterImage chip;
    SongPlayback playback(song, chip, RateHz, 1h, 2);
    std::vector<std::int16_t> buffer(2 * 700);
    while (playback.Position() < from && !playback.Ended())
        playback.Render(buffer);
    playback.Seek(frame);
    EXPECT_EQ(playback.Position(), frame);
    EXPECT_EQ(playback.State().registers, chip.Registers());
    return chip.Registers();
}

// Several points of the song, each reached forward from its start and back from near its end.
void ExpectJumpsLeaveThePlayedRegisters(const SongFile& song)
{
    const double length = CheckSong(song).length.count();
    ASSERT_GT(length, 1.0);
    const auto near_end = static_cast<std::uint64_t>((length - 0.5) * RateHz);
    for (const double at : {0.0, 0.3, 1.0, length / 3, length / 2 + 0.77, length - 1}) {
        const auto frame = static_cast<std::uint64_t>(at * RateHz);
        SCOPED_TRACE("at " + std::to_string(at) + " s");
        const auto played = RegistersAfterPlaying(song, frame);
        EXPECT_EQ(RegistersAfterJumping(song, 0, frame), played);
        EXPECT_EQ(RegistersAfterJumping(song, near_end, frame), played);
    }
}

TEST(SongPlayback, AJumpLeavesTheRegistersThatPlayingToThereLeaves)
{
    // Our own song in rhythm mode: drums and melody.
    CmfSong own = MakeTestCmfSong(4s);
    own.events.insert(own.events.begin(), {0, {0xB0, 0x67, 1}});
    own.events.insert(own.events.begin() + 1, {10, {0x9B, 36, 100}});
    own.events.insert(own.events.begin() + 2, {10, {0x9F, 42, 90}});
    ExpectJumpsLeaveThePlayedRegisters(ParseSong(CmfBytes(own)));
    ExpectJumpsLeaveThePlayedRegisters(ParseSong(MakeTestSong(3s)));
}

TEST(SongPlayback, AJumpLeavesTheRegistersThatPlayingToThereLeavesInEverySharedSong)
{
    SKIP_WITHOUT_SHARED_CORPUS("cmf");
    for (const char* name : {"2.CMF", "michaeld.cmf", "SNDTRACK.CMF", "NECRONOM.CMF"}) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadWholeFile(SharedSongs() / name);
        ExpectJumpsLeaveThePlayedRegisters(ParseSong({bytes.begin(), bytes.end()}));
    }
}

// After a jump the chip sounds the held notes again, from their registers.
TEST(SongPlayback, AJumpWritesTheImageToTheChipThatSounds)
{
    const SongFile song = ParseSong(MakeTestSong(3s));
    auto chip = MakeOplEmulator(OplEmulator::Nuked);
    SongPlayback playback(song, *chip, RateHz, 1h, 2);
    playback.Seek(RateHz * 3 / 2);
    std::vector<std::int16_t> buffer(2 * RateHz / 10);
    EXPECT_EQ(playback.Render(buffer), buffer.size() / 2);
    EXPECT_GT(*std::max_element(buffer.begin(), buffer.end()), 500);
}

TEST(SongPlayback, AJumpToOrPastTheEndEndsTheSongAndBeforeTheStartIsTheStart)
{
    const SongFile song = ParseSong(MakeTestSong(2s));
    RegisterImage chip;
    SongPlayback playback(song, chip, RateHz, 1h, 2);
    playback.Seek(3 * RateHz);
    EXPECT_TRUE(playback.Ended());
    std::vector<std::int16_t> buffer(2 * 64);
    EXPECT_EQ(playback.Render(buffer), 0u);
    playback.Seek(0); // Home: the song again from its start
    EXPECT_FALSE(playback.Ended());
    EXPECT_EQ(playback.Render(buffer), 64u);
}

// With Nuked the levels are the voices' own output: loud where a note sounds, silent elsewhere,
// falling once it is released; the other emulators leave the levels to the registers.
TEST(SongPlayback, NukedMeasuresTheLevelOfEachVoiceFromItsOutput)
{
    CmfSong held;
    // A tone that is released at once: release rate 15 on both operators.
    held.instruments = {{0x01, 0x01, 0x10, 0x00, 0xF2, 0xF2, 0x0F, 0x0F, 0, 0, 0}};
    held.events = {{0, {0x90, 60, 100}}, {96, {0x80, 60, 64}}, {288, {0xB0, 0x66, 0}}};
    const SongFile song = ParseSong(CmfBytes(held));
    auto chip = MakeOplEmulator(OplEmulator::Nuked);
    SongPlayback playback(song, *chip, RateHz, 1h, 2);
    // The meter runs from the first look on; before it, nothing sounded.
    const ChipState before = playback.State();
    ASSERT_TRUE(before.levels.has_value());
    for (const float level : *before.levels)
        EXPECT_LE(level, -60.0f);
    std::vector<std::int16_t> buffer(2 * RateHz / 2);
    playback.Render(buffer);
    const ChipState sounding = playback.State();
    ASSERT_TRUE(sounding.levels.has_value());
    int voice = -1;
    for (int channel = 0; channel < 9; ++channel)
        if (sounding.registers[static_cast<std::size_t>(0xB0 + channel)] & 0x20) voice = channel;
    ASSERT_GE(voice, 0);
    for (std::size_t other = 0; other < 14; ++other) {
        if (static_cast<int>(other) == voice)
            EXPECT_GT((*sounding.levels)[other], -20.0f);
        else
            EXPECT_LE((*sounding.levels)[other], -60.0f) << other;
    }
    for (int half_seconds = 0; half_seconds < 5; ++half_seconds)
        playback.Render(buffer);
    const ChipState released = playback.State();
    EXPECT_LE((*released.levels)[static_cast<std::size_t>(voice)], -60.0f);

    auto ken = MakeOplEmulator(OplEmulator::Ken);
    SongPlayback other(song, *ken, RateHz, 1h, 2);
    other.Render(buffer);
    EXPECT_FALSE(other.State().levels.has_value());
}

// The volume scales the frames the device gets, in mono too, and a pause (no frames asked for
// a while) leaves the song's frames as they were.
TEST(SongPlayback, TheVolumeScalesTheFramesAndAPauseChangesNone)
{
    const SongFile song = ParseSong(MakeTestSong(1s));
    for (const int channels : {2, 1}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        auto render = [&](Volume volume, std::size_t piece) {
            auto chip = MakeOplEmulator(OplEmulator::Ken);
            SongPlayback playback(song, *chip, RateHz, 1h, channels);
            playback.SetVolume(volume);
            std::vector<std::int16_t> all, buffer(piece * static_cast<std::size_t>(channels));
            while (!playback.Ended()) {
                const std::size_t frames = playback.Render(buffer);
                all.insert(all.end(), buffer.begin(),
                           buffer.begin() + static_cast<std::ptrdiff_t>(frames * channels));
            }
            return all;
        };
        const auto full = render(Volume(), 512);
        EXPECT_EQ(render(Volume(), 333), full);
        const auto softer = render(Volume::Decibels(-6), 512);
        ASSERT_EQ(softer.size(), full.size());
        for (std::size_t at = 0; at < full.size(); at += 97)
            EXPECT_NEAR(softer[at], full[at] * 0.501187, 1.0);
        const auto muted = render(Volume::Muted(), 512);
        EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](std::int16_t s) { return s == 0; }));
    }
}

} // namespace
