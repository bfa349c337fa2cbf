// tests/tools/player/chip_rate_test.cpp: the sound as the chip makes it: at the chip's own rate
// its samples unchanged, at another rate resampled without the chip's images folding back.
#include <adplug/opl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/support/cmf_writer.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/song_file.h"
#include "tools/player/song_player.h"
#include "tools/player/song_renderer.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace {

using namespace std::chrono_literals;

std::vector<std::int16_t> Render(const SongFile& song, Copl& chip, int rate_hz)
{
    auto player = MakeSongPlayer(song, chip);
    SongRenderer renderer(*player, chip, rate_hz, 1h);
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> buffer(2 * 700);
    while (!renderer.Ended()) {
        const std::size_t frames = renderer.Render(buffer);
        all.insert(all.end(), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(2 * frames));
    }
    return all;
}

// A plain sine on the carrier: the modulator never sounds (attack rate 0), the carrier at
// full level with the highest frequency multiple (15), held while the key is down.
constexpr CmfInstrument SineInstrument = {0x00, 0x2F, 0x3F, 0x00, 0x00, 0xF0, 0x0F, 0x0F,
                                          0x00, 0x00, 0x00, 0,    0,    0,    0,    0};

// Note 86 (block 6, frequency number 385) times 15: about 17,524 Hz on the chip.
constexpr int ToneNote = 86;
constexpr double ToneHz = 385 * 64.0 * ChipRateHz / (1 << 20) * 15;

// The one tone for 1.2 s.
SongFile ToneSong()
{
    CmfSong song;
    song.instruments = {SineInstrument};
    song.events = {{0, {0x90, ToneNote, 127}}, {115, {0x80, ToneNote, 0x40}}};
    return ParseSong(CmfBytes(song));
}

// The level in dB (of full scale, for a sine) at one frequency of the left channel: a
// 4-term Blackman-Harris window over `count` frames from `first`, whose side lobes lie 92 dB
// down.
double LevelAt(const std::vector<std::int16_t>& stereo, int rate_hz, double hz, std::size_t first,
               std::size_t count)
{
    constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
    const double pi = std::numbers::pi;
    double real = 0, imaginary = 0, gain = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double phase = 2 * pi * static_cast<double>(n) / static_cast<double>(count - 1);
        const double window =
            a0 - a1 * std::cos(phase) + a2 * std::cos(2 * phase) - a3 * std::cos(3 * phase);
        const double sample = stereo[2 * (first + n)] / 32768.0;
        const double turn = 2 * pi * hz * static_cast<double>(n) / rate_hz;
        real += window * sample * std::cos(turn);
        imaginary -= window * sample * std::sin(turn);
        gain += window;
    }
    return 20 * std::log10(2 * std::hypot(real, imaginary) / gain + 1e-12);
}

// The highest level within `span` Hz of the frequency, in steps of `step`.
double PeakNear(const std::vector<std::int16_t>& stereo, int rate_hz, double hz, double span,
                double step, std::size_t first, std::size_t count)
{
    double peak = -1e9;
    for (double at = hz - span; at <= hz + span; at += step)
        peak = std::max(peak, LevelAt(stereo, rate_hz, at, first, count));
    return peak;
}

// Where a frequency of the chip's sound lands after sampling at rate_hz: folded into 0 to half
// the rate.
double Folded(double hz, double rate_hz)
{
    const double within = std::fmod(hz, rate_hz);
    return within > rate_hz / 2 ? rate_hz - within : within;
}

TEST(ChipRate, ATonesImageAtTheChipsRateIsGoneAtEachOutputRate)
{
    const SongFile song = ToneSong();
    for (const auto& info : OplEmulators()) {
        for (const int rate_hz : {44100, 48000}) {
            SCOPED_TRACE(std::string(info.name) + " at " + std::to_string(rate_hz) + " Hz");
            // The chip's copy of the tone at its rate less the tone, as a resampler that only
            // interpolates would fold it below half the output rate.
            const double image = Folded(ChipRateHz - ToneHz, rate_hz);
            // None of the chip's own harmonics of the tone (folded at its rate, then at the
            // output's) lies there: what is measured is the image alone.
            for (int harmonic = 2; harmonic <= 16; ++harmonic)
                ASSERT_GT(std::abs(Folded(Folded(harmonic * ToneHz, ChipRateHz), rate_hz) - image),
                          40.0)
                    << "harmonic " << harmonic;

            auto chip = MakeOplEmulator(info.emulator);
            const auto stereo = Render(song, *chip, rate_hz);
            ASSERT_GE(stereo.size() / 2, static_cast<std::size_t>(1.1 * rate_hz));
            // A second of the held note, from 0.1 s on.
            const auto first = static_cast<std::size_t>(rate_hz / 10);
            const auto count = static_cast<std::size_t>(rate_hz);
            // The tone, found within a few hertz of where the chip puts it.
            const double tone = PeakNear(stereo, rate_hz, ToneHz, 6, 0.25, first, count);
            EXPECT_GT(tone, -30.0);
            const double image_level = PeakNear(stereo, rate_hz, image, 5, 0.25, first, count);
            EXPECT_LE(image_level, tone - 70) << "the tone at " << tone << " dB";
        }
    }
}

// Passes each write and reset on to the chip and notes the chip's frame it came before.
class RecordingChip final : public Copl {
public:
    struct Event {
        std::uint64_t frame;
        int reg; // -1: a reset
        int value;
    };

    explicit RecordingChip(Copl& chip) : chip_(chip) {}

    void write(int reg, int val) override
    {
        events_.push_back({frames_, (currChip << 8) | reg, val});
        chip_.write(reg, val);
    }
    void init() override
    {
        events_.push_back({frames_, -1, 0});
        chip_.init();
    }
    void update(short* buf, int samples) override
    {
        chip_.update(buf, samples);
        frames_ += static_cast<std::uint64_t>(samples);
    }

    const std::vector<Event>& Events() const { return events_; }

private:
    Copl& chip_;
    std::uint64_t frames_ = 0;
    std::vector<Event> events_;
};

TEST(ChipRate, AtTheChipsRateTheSoundIsTheNukedCoresOwnSamples)
{
    const SongFile song = ParseSong(MakeTestSong(1500ms));
    auto nuked = MakeOplEmulator(OplEmulator::Nuked);
    RecordingChip recording(*nuked);
    const auto rendered = Render(song, recording, ChipRateHz);
    ASSERT_EQ(rendered.size() / 2, static_cast<std::size_t>(1.5 * ChipRateHz));

    // The same writes at the same samples, straight into the core, one OPL3_Generate a frame.
    opl3_chip core{};
    OPL3_Reset(&core, ChipRateHz);
    std::vector<std::int16_t> expected(rendered.size());
    auto event = recording.Events().begin();
    for (std::uint64_t frame = 0; frame < rendered.size() / 2; ++frame) {
        for (; event != recording.Events().end() && event->frame == frame; ++event) {
            if (event->reg < 0)
                OPL3_Reset(&core, ChipRateHz);
            else
                OPL3_WriteRegBuffered(&core, static_cast<Bit16u>(event->reg),
                                      static_cast<Bit8u>(event->value));
        }
        OPL3_Generate(&core, expected.data() + 2 * frame);
    }
    // What is left came with the update that found the song's end, after its last frame.
    for (; event != recording.Events().end(); ++event)
        EXPECT_EQ(event->frame, rendered.size() / 2);
    EXPECT_GT(std::count_if(rendered.begin(), rendered.end(),
                            [](std::int16_t sample) { return std::abs(sample) > 100; }),
              10000);
    EXPECT_TRUE(rendered == expected);
}

} // namespace
