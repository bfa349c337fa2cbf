// tools/player/opl_emulators.cpp: libadplug's OPL emulators, each giving 16-bit stereo frames at
// the chip's own rate.
#include "tools/player/opl_emulators.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/opl.h>
#include <adplug/wemuopl.h>

#include <algorithm>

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
class NukedChip final : public Copl {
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
        for (int frame = 0; frame < samples; ++frame)
            OPL3_Generate(chip_.get(), buf + 2 * frame);
    }

private:
    std::unique_ptr<opl3_chip> chip_;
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
