// tools/player/voice_rows.cpp: what each voice of the chip does, from its registers.
#include "tools/player/voice_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Register offset of each channel's first (modulator) operator; the carrier is 3 further.
constexpr int OperatorSlot[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr int CarrierStep = 3;
constexpr int RhythmRegister = 0xBD;
constexpr std::uint8_t RhythmEnable = 0x20;
constexpr std::uint8_t KeyOn = 0x20;
// The quietest level a bar shows: the chip's total level reaches 47.25 dB of attenuation.
constexpr double BarRangeDecibels = 48.0;

struct Drum {
    const char* name;
    int channel;      // whose frequency it sounds at
    int slot;         // the operator that makes it
    std::uint8_t bit; // its key in the rhythm register
};
constexpr Drum Drums[5] = {
    {"Bass drum", 6, 0x13, 0x10}, {"Snare", 7, 0x14, 0x08},  {"Tom-tom", 8, 0x12, 0x04},
    {"Cymbal", 8, 0x15, 0x02},    {"Hi-hat", 7, 0x11, 0x01},
};

double LevelOfDecibels(double decibels)
{
    return std::clamp(1.0 + decibels / BarRangeDecibels, 0.0, 1.0);
}

// An operator's total level: 0.75 dB of attenuation a step.
double SlotDecibels(const std::array<std::uint8_t, 256>& registers, int slot)
{
    return -0.75 * (registers[static_cast<std::size_t>(0x40 + slot)] & 0x3F);
}

std::string ChannelNote(const std::array<std::uint8_t, 256>& registers, int channel)
{
    const int low = registers[static_cast<std::size_t>(0xA0 + channel)];
    const int high = registers[static_cast<std::size_t>(0xB0 + channel)];
    return NoteName((high >> 2) & 7, ((high & 3) << 8) | low);
}

} // namespace

std::string NoteName(int block, int f_number)
{
    if (f_number <= 0) return "";
    static constexpr const char* Names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                              "F#", "G-", "G#", "A-", "A#", "B-"};
    const double hz = f_number * double{ChipRateHz} / std::pow(2.0, 20 - block);
    const int note = std::clamp(static_cast<int>(std::lround(69 + 12 * std::log2(hz / 440.0))), 12,
                                12 * 10 + 11);
    return std::string(Names[note % 12]) + std::to_string(note / 12 - 1);
}

std::vector<VoiceRow> VoiceRows(const ChipState& state, const std::optional<VoiceLevels>& measured)
{
    const auto& registers = state.registers;
    const bool rhythm = (registers[RhythmRegister] & RhythmEnable) != 0;
    std::vector<VoiceRow> rows;
    auto level = [&](std::size_t voice, bool keyed, double from_registers) {
        if (measured) return LevelOfDecibels((*measured)[voice]);
        return keyed ? LevelOfDecibels(from_registers) : 0.0;
    };
    for (int channel = 0; channel < (rhythm ? 6 : 9); ++channel) {
        VoiceRow row;
        row.name = std::to_string(channel + 1);
        row.instrument = state.instruments[static_cast<std::size_t>(channel)];
        const bool keyed = (registers[static_cast<std::size_t>(0xB0 + channel)] & KeyOn) != 0;
        if (keyed) row.note = ChannelNote(registers, channel);
        // Both operators sound when the channel adds them; else the carrier alone.
        const int slot = OperatorSlot[channel];
        double decibels = SlotDecibels(registers, slot + CarrierStep);
        if (registers[static_cast<std::size_t>(0xC0 + channel)] & 1)
            decibels = std::max(decibels, SlotDecibels(registers, slot));
        row.level = level(static_cast<std::size_t>(channel), keyed, decibels);
        rows.push_back(row);
    }
    if (!rhythm) return rows;
    for (std::size_t drum = 0; drum < 5; ++drum) {
        VoiceRow row;
        row.name = Drums[drum].name;
        row.instrument = state.instruments[9 + drum];
        const bool keyed = (registers[RhythmRegister] & Drums[drum].bit) != 0;
        if (keyed) row.note = ChannelNote(registers, Drums[drum].channel);
        row.level = level(9 + drum, keyed, SlotDecibels(registers, Drums[drum].slot));
        rows.push_back(row);
    }
    return rows;
}

std::string VoiceHeadingText()
{
    return "  Voice      Instrument  Note  Level";
}

std::string VoiceRowText(const VoiceRow& row, int columns)
{
    char start[64];
    const std::string instrument = row.instrument >= 0 ? std::to_string(row.instrument) : "-";
    std::snprintf(start, sizeof start, "  %-10s %10s  %-4s  ", row.name.c_str(), instrument.c_str(),
                  row.note.c_str());
    std::string text = start;
    const int cells = std::max(0, columns - 1 - static_cast<int>(text.size()));
    const int lit = static_cast<int>(std::lround(row.level * cells));
    text += std::string(static_cast<std::size_t>(lit), '#');
    // Trailing blanks are left out: the row is erased to its end when drawn.
    return text;
}
