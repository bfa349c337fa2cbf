// tools/player/opl_emulators.cpp: libadplug's OPL emulators, each giving 16-bit stereo frames.
#include "tools/player/opl_emulators.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>

namespace {

constexpr OplEmulatorInfo Emulators[] = {
    {OplEmulator::Nuked, "nuked", "Nuked OPL3, cycle-exact (default)"},
    {OplEmulator::Mame, "mame", "MAME's FM OPL2, fast"},
    {OplEmulator::Ken, "ken", "Ken Silverman's AdLib emulator, fast"},
    {OplEmulator::Woody, "woody", "DOSBox's OPL emulator"},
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

std::unique_ptr<Copl> MakeOplEmulator(OplEmulator emulator, int rate_hz)
{
    switch (emulator) {
    case OplEmulator::Nuked: return std::make_unique<CNemuopl>(rate_hz);
    case OplEmulator::Mame: {
        auto chip = std::make_unique<CEmuopl>(rate_hz, true, true);
        // One chip on both sides; as two chips it would give the second one the right side.
        chip->settype(Copl::TYPE_OPL2);
        return chip;
    }
    case OplEmulator::Ken: return std::make_unique<CKemuopl>(rate_hz, true, true);
    case OplEmulator::Woody: return std::make_unique<CWemuopl>(rate_hz, true, true);
    }
    return std::make_unique<CNemuopl>(rate_hz);
}
