// tools/compose/patch_bank.cpp: the composer's bank of OPL2 instruments.
#include "tools/compose/patch_bank.h"

#include <algorithm>

namespace {

// Byte order: modulator 20h, carrier 20h, modulator 40h, carrier 40h, modulator 60h, carrier 60h,
// modulator 80h, carrier 80h, modulator E0h, carrier E0h, C0h.
// 20h bits: 80h tremolo, 40h vibrato, 20h sustain while held, 10h rate scaling, low 4 the multiple.
// The rhythm-mode drums other than the kick sound through one operator; the player takes that
// operator's settings from the modulator half, so those patches carry the same bytes in both.
constexpr BankPatch Bank[] = {
    {"piano",
     PatchFamily::Keys,
     "struck tone that fades while held and stops when let go",
     {0x21, 0x31, 0x4F, 0x00, 0xF3, 0xF1, 0x75, 0xA5, 0x00, 0x00, 0x06}},
    {"organ",
     PatchFamily::Sustained,
     "two drawbars an octave apart, steady, slight vibrato",
     {0x62, 0x61, 0x0A, 0x00, 0xF0, 0xF0, 0x06, 0x06, 0x00, 0x00, 0x01}},
    {"flute",
     PatchFamily::Sustained,
     "soft, nearly pure tone with a breathy start",
     {0x21, 0x61, 0x2A, 0x03, 0x85, 0x75, 0x17, 0x07, 0x00, 0x00, 0x0C}},
    {"strings",
     PatchFamily::Sustained,
     "slow swell and long release, for chords and pads",
     {0x61, 0x61, 0x1C, 0x03, 0x52, 0x53, 0x15, 0x05, 0x00, 0x00, 0x06}},
    {"clarinet",
     PatchFamily::Sustained,
     "hollow reed: odd harmonics",
     {0x22, 0x61, 0x1E, 0x02, 0x94, 0x84, 0x17, 0x07, 0x00, 0x00, 0x04}},
    {"brass",
     PatchFamily::Sustained,
     "brightens as it opens, then holds",
     {0x21, 0x21, 0x16, 0x01, 0x73, 0x94, 0x25, 0x17, 0x00, 0x00, 0x0C}},
    {"lead",
     PatchFamily::Sustained,
     "bright, buzzing melody voice",
     {0x21, 0x21, 0x14, 0x02, 0xF1, 0xF1, 0x16, 0x16, 0x00, 0x00, 0x0C}},
    {"harp",
     PatchFamily::Keys,
     "plucked string that rings and dies away",
     {0x01, 0x11, 0x1D, 0x00, 0xF5, 0xF3, 0xF5, 0xF3, 0x00, 0x00, 0x06}},
    {"bell",
     PatchFamily::Keys,
     "clangy strike, long pure ring",
     {0x05, 0x01, 0x18, 0x00, 0xF4, 0xF3, 0x55, 0x33, 0x00, 0x00, 0x00}},
    {"marimba",
     PatchFamily::Keys,
     "wooden bar: short, round knock",
     {0x04, 0x01, 0x20, 0x00, 0xF8, 0xF6, 0xF8, 0xF6, 0x00, 0x00, 0x00}},
    {"bass",
     PatchFamily::Bass,
     "plucked bass, round and firm",
     {0x01, 0x21, 0x15, 0x00, 0xF5, 0xF3, 0x8F, 0x28, 0x00, 0x00, 0x0A}},
    {"kick",
     PatchFamily::Drum,
     "bass drum (rhythm channel 12)",
     {0x01, 0x01, 0x0A, 0x00, 0xF8, 0xF6, 0x88, 0xF8, 0x00, 0x00, 0x08}},
    {"snare",
     PatchFamily::Drum,
     "snare drum (rhythm channel 13)",
     {0x00, 0x00, 0x00, 0x00, 0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0x00, 0x00}},
    {"tom",
     PatchFamily::Drum,
     "tom-tom (rhythm channel 14)",
     {0x01, 0x01, 0x00, 0x00, 0xF6, 0xF6, 0xF6, 0xF6, 0x00, 0x00, 0x00}},
    {"cymbal",
     PatchFamily::Drum,
     "top cymbal (rhythm channel 15)",
     {0x01, 0x01, 0x06, 0x06, 0xF4, 0xF4, 0xF4, 0xF4, 0x00, 0x00, 0x00}},
    {"hihat",
     PatchFamily::Drum,
     "closed hi-hat (rhythm channel 16)",
     {0x00, 0x00, 0x00, 0x00, 0xF8, 0xF8, 0xF8, 0xF8, 0x00, 0x00, 0x00}},
};

} // namespace

std::span<const BankPatch> PatchBank()
{
    return Bank;
}

const BankPatch* FindBankEntry(std::string_view name)
{
    const auto found = std::find_if(std::begin(Bank), std::end(Bank),
                                    [&](const BankPatch& patch) { return patch.name == name; });
    return found == std::end(Bank) ? nullptr : found;
}

std::optional<OplPatch> FindBankPatch(std::string_view name)
{
    const BankPatch* entry = FindBankEntry(name);
    if (entry == nullptr) return std::nullopt;
    return OplPatch{std::string(entry->name), entry->registers};
}

OplRegisters Attenuated(const OplRegisters& registers, int level_db, bool one_operator_drum)
{
    constexpr std::size_t ModulatorLevel = 2, CarrierLevel = 3, Connection = 10;
    const int steps = (-level_db * 4 + 1) / 3;
    OplRegisters softer = registers;
    const auto soften = [&](std::size_t level) {
        const int attenuation = std::min(0x3F, (softer[level] & 0x3F) + steps);
        softer[level] = static_cast<std::uint8_t>((softer[level] & 0xC0) | attenuation);
    };
    soften(CarrierLevel);
    if ((registers[Connection] & 0x01) != 0 || one_operator_drum) soften(ModulatorLevel);
    return softer;
}

std::array<std::uint8_t, 16> InstrumentRecord(const OplRegisters& registers)
{
    std::array<std::uint8_t, 16> record{};
    std::copy(registers.begin(), registers.end(), record.begin());
    return record;
}
