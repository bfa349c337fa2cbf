// tests/tools/player/song_renderer_test.cpp: a song as frames: as many as its length asks for,
// from every emulator, cut at the cap; and the WAV file around them.
#include "tools/player/song_renderer.h"

#include <adplug/opl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/tool_error.h"
#include "tests/support/cmf_writer.h"
#include "tests/support/work_area.h"
#include "tests/tools/player/player_test_support.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/song_player.h"
#include "tools/player/wav_writer.h"

namespace {

using namespace std::chrono_literals;

// Renders whole songs into memory and compares their length in frames, loudness and update calls
// with figures worked out from the song's timing, then reads back WAV files byte by byte.
// RenderAll joins the parts: an emulator is the chip, the player writes to it, and SongRenderer
// draws on both until the song or the cap ends. RenderedFrames gives the same count without a
// chip, and the tests hold it against frames really rendered. WavWriter is told its number of
// frames before it gets any samples, and Finish checks that they came.
std::vector<std::int16_t> RenderAll(const SongFile& song, OplEmulator emulator, int rate_hz,
                                    std::chrono::duration<double> cap)
{
    auto chip = MakeOplEmulator(emulator);
    auto player = MakeSongPlayer(song, *chip);
    SongRenderer renderer(*player, *chip, rate_hz, cap);
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> buffer(2 * 700); // not a divisor of anything in the song
    while (!renderer.Ended()) {
        // The last call may fill only part of the buffer. The return value counts frames, so twice
        // as many samples are copied and what is left from the call before is not.
        const std::size_t frames = renderer.Render(buffer);
        all.insert(all.end(), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(2 * frames));
    }
    EXPECT_EQ(renderer.FramesRendered(), all.size() / 2);
    return all;
}

// Gives the mean absolute sample of one side: side 0 takes the even indexes, side 1 the odd ones.
// The absolute value is taken as an int, so -32768 does not overflow. With no samples the result
// is NaN, which also fails the EXPECT_GT checks.
double Loudness(const std::vector<std::int16_t>& stereo, int side)
{
    double sum = 0;
    for (std::size_t index = side; index < stereo.size(); index += 2)
        sum += std::abs(stereo[index]);
    return sum / static_cast<double>(stereo.size() / 2);
}

TEST(SongRenderer, EveryEmulatorGivesTheSongsLengthInFramesOnBothSides)
{
    const SongFile song = ParseSong(MakeTestSong(1500ms));
    for (const auto& info : OplEmulators()) {
        for (int rate_hz : {44100, 22050, ChipRateHz}) {
            SCOPED_TRACE(std::string(info.name) + " at " + std::to_string(rate_hz));
            const auto stereo = RenderAll(song, info.emulator, rate_hz, 1h);
            // 1.5 s is 66150 frames at 44,100 Hz and 33075 at 22,050 Hz. One frame of slack allows
            // for an end that falls inside a frame; the cap of an hour never takes effect.
            EXPECT_NEAR(static_cast<double>(stereo.size() / 2), 1.5 * rate_hz, 1.0);
            EXPECT_GT(Loudness(stereo, 0), 50.0);
            EXPECT_GT(Loudness(stereo, 1), 50.0);
        }
    }
}

TEST(SongRenderer, GivesEachOutputRateTheFramesOfItsOwnClock)
{
    // Eleven steps of 7/120 s: 2572.5 frames each at 44,100 Hz, the song's end falling inside
    // frame 28,297, which is rendered; 2800 each at 48,000 Hz.
    CmfSong steps;
    steps.ticks_per_second = 120;
    steps.events = {{0, {0x90, 60, 100}}};
    // Odd steps release the note and even ones strike it again, so something happens at every 7
    // ticks of the 120 a second.
    for (int step = 1; step < 11; ++step)
        steps.events.push_back({7, {static_cast<std::uint8_t>(step % 2 ? 0x80 : 0x90), 60, 100}});
    // The end mark carries a delay of 7 ticks itself, which makes the eleventh step: 77 ticks in
    // all, or 0.6417 s. As it is already among the events, end_of_track is switched off.
    steps.events.push_back({7, {0xFF, 0x2F, 0x00}});
    steps.end_of_track = false;
    const SongFile song = ParseSong(CmfBytes(steps));
    const std::pair<int, std::uint64_t> cases[] = {{44100, 28298}, {48000, 30800}};
    for (const auto& [rate_hz, frames] : cases) {
        SCOPED_TRACE(std::to_string(rate_hz) + " Hz");
        EXPECT_EQ(RenderedFrames(song, rate_hz, 1h), frames);
        for (const OplEmulator emulator : {OplEmulator::Nuked, OplEmulator::Ken})
            EXPECT_EQ(RenderAll(song, emulator, rate_hz, 1h).size() / 2, frames);
        // A cap between two updates ends the song at the cap.
        EXPECT_EQ(RenderedFrames(song, rate_hz, 250ms), static_cast<std::uint64_t>(rate_hz / 4));
        // The cap of 250 ms falls between the updates at 233.3 ms and 291.7 ms, so the renderer
        // has to stop in the middle of a step: 11025 frames at 44,100 Hz, 12000 at 48,000 Hz.
        EXPECT_EQ(RenderAll(song, OplEmulator::Ken, rate_hz, 250ms).size() / 2,
                  static_cast<std::uint64_t>(rate_hz / 4));
    }
}

TEST(SongRenderer, TheCapEndsASongEarly)
{
    const SongFile song = ParseSong(MakeTestSong(3s));
    // 1.25 s at 8000 Hz is 10000 frames.
    const auto stereo = RenderAll(song, OplEmulator::Ken, 8000, 1250ms);
    EXPECT_EQ(stereo.size() / 2, 10000u);
}

TEST(SongRenderer, TellsEachUpdateUntilTheEnd)
{
    const SongFile song = ParseSong(MakeTestSong(1s)); // four notes of 250 ms
    auto chip = MakeOplEmulator(OplEmulator::Ken);
    auto player = MakeSongPlayer(song, *chip);
    std::vector<double> updates;
    SongRenderer renderer(*player, *chip, 8000, 1h, [&](double hz) { updates.push_back(hz); });
    // Room for two seconds of stereo, so one call reaches the end of the one-second song and
    // returns only the 8000 frames it has.
    std::vector<std::int16_t> buffer(2 * 8000 * 2);
    EXPECT_EQ(renderer.Render(buffer), 8000u);
    EXPECT_TRUE(renderer.Ended());
    // Four calls, each with 4.0: a step of 250 ms is a rate of 4 Hz. The end of the song brings no
    // fifth call.
    EXPECT_EQ(updates, std::vector<double>(4, 4.0));
}

TEST(WavWriter, WritesACanonicalHeaderAroundTheSamples)
{
    WorkArea area;
    const std::vector<std::int16_t> stereo = {1, -1, 300, -300, 32767, -32768};
    {
        // The last two arguments are the channels and the frames to come: six samples in stereo
        // are three frames, or 12 bytes. The block destroys the writer before the file is read.
        WavWriter wav((area.Path() / "out.wav").string(), 22050, 2, 3);
        wav.Append(stereo);
        wav.Finish();
    }
    const std::string bytes = area.Read("out.wav");
    ASSERT_EQ(bytes.size(), 44u + 12u);
    // Reads a little-endian number by starting at its last byte. The cast keeps a byte of 0x80 or
    // more from being sign-extended into the higher bits.
    auto word = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int index = size - 1; index >= 0; --index)
            value = (value << 8) | static_cast<std::uint8_t>(bytes[at + index]);
        return value;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(word(4, 4), 36u + 12u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(word(20, 2), 1u);         // PCM
    EXPECT_EQ(word(22, 2), 2u);         // stereo
    EXPECT_EQ(word(24, 4), 22050u);     // frames a second
    EXPECT_EQ(word(28, 4), 22050u * 4); // bytes a second
    EXPECT_EQ(word(32, 2), 4u);
    EXPECT_EQ(word(34, 2), 16u);
    EXPECT_EQ(word(40, 4), 12u);
    EXPECT_EQ(WavSamples(bytes), stereo);
}

TEST(WavWriter, WritesTheExactSizesFirstAndHoldsTheDataToThem)
{
    WorkArea area;
    const std::string path = (area.Path() / "mono.wav").string();
    {
        WavWriter wav(path, 8000, 1, 2);
        wav.Append(std::vector<std::int16_t>{5, 6});
        wav.Finish();
    }
    const std::string bytes = area.Read("mono.wav");
    ASSERT_EQ(bytes.size(), 44u + 4u);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[22]), 1u); // one channel
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[32]), 2u); // two bytes a frame
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[40]), 4u);

    // Ten frames are announced and one is given, so Finish throws: the sizes in the header would
    // not match the data.
    WavWriter short_one((area.Path() / "short.wav").string(), 8000, 2, 10);
    short_one.Append(std::vector<std::int16_t>{1, 2});
    EXPECT_THROW(short_one.Finish(), ToolError);

    // Past what 32-bit sizes count: refused before the file is made.
    EXPECT_THROW(
        WavWriter((area.Path() / "huge.wav").string(), 8000, 2, WavWriter::MostFrames(2) + 1),
        ToolError);
    EXPECT_FALSE(std::filesystem::exists(area.Path() / "huge.wav"));
    // The RIFF size field counts the data and 36 bytes of header, and a stereo frame takes 4
    // bytes. The division rounds down, giving 1073741814 frames.
    EXPECT_EQ(WavWriter::MostFrames(2), (0xFFFFFFFFull - 36) / 4);
}

} // namespace
