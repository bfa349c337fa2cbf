// tools/player/voice_rows.h: what each voice of the chip does, for the live view: nine melodic
// channels, or six and the five drums in rhythm mode, each with the instrument it was set from,
// the note it holds and how loud it is.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/player/song_playback.h"

struct VoiceRow {
    std::string name;    // "1" to "9", "Bass drum", "Snare", "Tom-tom", "Cymbal", "Hi-hat"
    int instrument = -1; // -1: none, or not known
    std::string note;    // "C#4", "A-3"; empty while the voice is off
    double level = 0;    // 0 (silent) to 1 (the loudest)
};

// The rows for the chip's state: the levels measured where given, else from the registers
// (the key-on and the carrier's level).
std::vector<VoiceRow> VoiceRows(const ChipState& state, const std::optional<VoiceLevels>& measured);

// The note nearest the pitch an OPL2 sounds for a block and frequency number: name, sharp or
// dash, octave ("C#4", "A-3", middle C is "C-4"); empty for frequency number 0.
std::string NoteName(int block, int f_number);

// One row of the view, `columns` wide at most: name, instrument, note, and a bar of the level.
std::string VoiceRowText(const VoiceRow& row, int columns);
// The heading above the rows.
std::string VoiceHeadingText();
