// tools/compose/cmf_encoder.h: a parsed score as the bytes of a Creative Music File (CTMF 1.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/cmf_layout.h"
#include "tools/compose/score.h"

// How score units become the file's clock ticks. When the tempo allows, one unit is one tick at
// 96 ticks a quarter; otherwise 480 ticks a quarter (5 a unit) keep every note on a whole tick.
struct CmfTiming {
    std::uint16_t ticks_per_quarter = 96;
    std::uint16_t ticks_per_second = 192;
    std::int64_t ticks_per_unit = 1;
};
CmfTiming TimingFor(int tempo_bpm);

// Controllers the encoder uses: a song marker, rhythm mode on or off, and a fine tuning of the
// channel up or down in 1/128 of a semitone.
constexpr std::uint8_t MarkerController = 0x66, RhythmController = 0x67, TuneUpController = 0x68,
                       TuneDownController = 0x69;

// The instrument a program change plays: the written patch softened by the voice's level. Each
// different one takes an instrument of its own.
OplPatch InstrumentFor(const OplPatch& written, int level_db, bool one_operator_drum);

// Whether a voice's patches sound through one operator: the drums of rhythm mode but the kick.
bool PlaysOneOperatorDrum(const Score& score, const Voice& voice);

// The file: header, the instrument block (each patch used, in order of first use), the title,
// composer and remarks strings, and the event stream ending in FF 2F 00.
std::vector<std::uint8_t> EncodeCmf(const Score& score);
