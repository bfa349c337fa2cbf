// tools/player/opl_emulators.cpp: libadplug's OPL emulators, each giving 16-bit stereo frames at
// the chip's own rate.
#include "tools/player/opl_emulators.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/opl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The Nuked core's header has no C++ guard of its own.
extern "C" {
#include <adplug/nukedopl.h>
}

namespace {

constexpr OplEmulatorInfo Emulators[] = {
    {OplEmulator::Nuked, "nuked", "Nuked OPL3, cycle-exact (default)"},
    {OplEmulator::Mame, "mame", "MAME's FM OPL2, fast"},
    {OplEmulator::Ken, "ken", "Ken Silverman's AdLib emulator, fast"},
    {OplEmulator::Woody, "woody", "DOSBox's OPL emulator"},
};

// The Nuked core itself, one sample of the chip per OPL3_Generate: libadplug's wrapper of it
// would interpolate to another rate on the way out, where playcmf resamples once, itself.
// Registers go in through the core's write buffer, as the wrapper writes them: each write
// takes effect two of the chip's samples after the one before it, at the pace a real chip
// takes them, so that the dozen writes of a new note reach it in order over some 40 µs and
// not all within one sample.
class NukedChip final : public Copl, public VoiceMeter {
public:
    NukedChip() : chip_(std::make_unique<opl3_chip>()) { NukedChip::init(); }

    void write(int reg, int val) override
    {
        OPL3_WriteRegBuffered(chip_.get(), static_cast<Bit16u>((currChip << 8) | reg),
                              static_cast<Bit8u>(val));
    }

    void init() override
    {
        OPL3_Reset(chip_.get(), ChipRateHz);
        currChip = 0;
    }

    void update(short* buf, int samples) override
    {
        if (!metering_) {
            for (int frame = 0; frame < samples; ++frame)
                OPL3_Generate(chip_.get(), buf + 2 * frame);
            return;
        }
        for (int frame = 0; frame < samples; ++frame) {
            OPL3_Generate(chip_.get(), buf + 2 * frame);
            Measure();
        }
    }

    VoiceLevels TakeLevels() override
    {
        // Quiet play and renders never look: the meter costs them nothing.
        metering_ = true;
        if (measured_) {
            for (std::size_t voice = 0; voice < peaks_.size(); ++voice) {
                levels_[voice] =
                    peaks_[voice] > 0
                        ? static_cast<float>(20 * std::log10(peaks_[voice] / LoudestOutput))
                        : SilentDecibels;
            }
            peaks_.fill(0);
            measured_ = false;
        }
        return levels_;
    }

private:
    // An operator's output reaches 13 bits; below the quietest a bar shows is silence.
    static constexpr double LoudestOutput = 4095;
    static constexpr float SilentDecibels = -96;
    static constexpr Bit8u RhythmEnable = 0x20;

    static int Output(const opl3_slot* slot) { return std::abs(static_cast<int>(slot->out)); }

    // The loudest output of each voice's sounding operators: a channel's carrier, and its
    // modulator too when the channel adds the two; a drum's own operator.
    void Measure()
    {
        const bool rhythm = (chip_->rhy & RhythmEnable) != 0;
        auto note = [&](std::size_t voice, int level) {
            peaks_[voice] = std::max(peaks_[voice], level);
        };
        for (std::size_t channel = 0; channel < (rhythm ? 6u : 9u); ++channel) {
            const opl3_channel& voice = chip_->channel[channel];
            int level = Output(voice.slots[1]);
            if (voice.con) level = std::max(level, Output(voice.slots[0]));
            note(channel, level);
        }
        if (rhythm) {
            note(9, Output(chip_->channel[6].slots[1]));  // bass drum
            note(10, Output(chip_->channel[7].slots[1])); // snare
            note(11, Output(chip_->channel[8].slots[0])); // tom-tom
            note(12, Output(chip_->channel[8].slots[1])); // cymbal
            note(13, Output(chip_->channel[7].slots[0])); // hi-hat
        }
        measured_ = true;
    }

    std::unique_ptr<opl3_chip> chip_;
    std::array<int, 14> peaks_{};
    VoiceLevels levels_ = MakeSilentLevels();
    bool measured_ = false;
    bool metering_ = false; // from the first look at the levels on

    static VoiceLevels MakeSilentLevels()
    {
        VoiceLevels levels;
        levels.fill(SilentDecibels);
        return levels;
    }
};

} // namespace

std::span<const OplEmulatorInfo> OplEmulators()
{
    return Emulators;
}

std::optional<OplEmulator> OplEmulatorNamed(std::string_view name)
{
    const auto found = std::find_if(std::begin(Emulators), std::end(Emulators),
                                    [&](const OplEmulatorInfo& info) { return info.name == name; });
    if (found == std::end(Emulators)) return std::nullopt;
    return found->emulator;
}

std::string_view OplEmulatorName(OplEmulator emulator)
{
    for (const auto& info : Emulators)
        if (info.emulator == emulator) return info.name;
    return "?";
}

VoiceMeter* VoiceMeterOf(Copl& chip)
{
    return dynamic_cast<VoiceMeter*>(&chip);
}

std::unique_ptr<Copl> MakeOplEmulator(OplEmulator emulator)
{
    switch (emulator) {
    case OplEmulator::Nuked: return std::make_unique<NukedChip>();
    case OplEmulator::Mame: {
        auto chip = std::make_unique<CEmuopl>(ChipRateHz, true, true);
        // One chip on both sides; as two chips it would give the second one the right side.
        chip->settype(Copl::TYPE_OPL2);
        return chip;
    }
    case OplEmulator::Ken: return std::make_unique<CKemuopl>(ChipRateHz, true, true);
    case OplEmulator::Woody: return std::make_unique<CWemuopl>(ChipRateHz, true, true);
    }
    return std::make_unique<NukedChip>();
}
