// tools/player/opl_emulators.h: the OPL emulators of libadplug that playcmf can sound a song on,
// each made at the chip's own sample rate.
#pragma once

#include <array>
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

// How loud each voice of the chip was, in decibels below the loudest an operator gives: the
// nine melodic channels, then bass drum, snare, tom-tom, cymbal and hi-hat of rhythm mode.
using VoiceLevels = std::array<float, 14>;

// The voices' levels measured from the chip's own output, where the emulator shows it (Nuked:
// each operator's output, sample by sample).
class VoiceMeter {
public:
    virtual ~VoiceMeter() = default;
    // The loudest each voice was since the last call (as then, when the chip has made no
    // sample since); voices that do not sound in the chip's mode are silent. The meter runs from
    // the first call on: that one finds every voice silent.
    virtual VoiceLevels TakeLevels() = 0;
};

// The chip's meter, or none for an emulator that does not show its voices' output.
VoiceMeter* VoiceMeterOf(Copl& chip);
