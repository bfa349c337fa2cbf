// tools/player/opl_emulators.h: the OPL emulators of libadplug that playcmf can sound a song on,
// each made at the chip's own sample rate.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

class Copl;

enum class OplEmulator {
    Nuked, // Nuked OPL3: the most faithful, and the default
    Mame,  // MAME's FM OPL2
    Ken,   // Ken Silverman's AdLib emulator
    Woody, // DOSBox's OPL emulator by the Woody team
};

struct OplEmulatorInfo {
    OplEmulator emulator;
    std::string_view name; // as --emulator takes it
    std::string_view description;
};

// The rate at which the chip makes its samples: its 14.318 MHz clock over 288.
constexpr int ChipRateHz = 49716;

std::span<const OplEmulatorInfo> OplEmulators();
std::optional<OplEmulator> OplEmulatorNamed(std::string_view name);
std::string_view OplEmulatorName(OplEmulator emulator);

// A chip whose update() gives 16-bit stereo frames (left, right) at ChipRateHz.
std::unique_ptr<Copl> MakeOplEmulator(OplEmulator emulator);
