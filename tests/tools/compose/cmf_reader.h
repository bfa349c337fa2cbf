// tests/tools/compose/cmf_reader.h: reads a CMF file back, field by field, to check what the
// composer wrote.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/cmf_layout.h"

struct ReadEvent {
    std::int64_t tick = 0;             // absolute
    std::vector<std::uint8_t> message; // status byte first, also where running status left it out
    bool operator==(const ReadEvent&) const = default;
};
void PrintTo(const ReadEvent& event, std::ostream* out); // "@96: 90 3C 64" in test failures

struct ReadCmf {
    std::string signature;
    unsigned version = 0;
    unsigned instrument_offset = 0, music_offset = 0;
    unsigned ticks_per_quarter = 0, ticks_per_second = 0;
    unsigned title_offset = 0, composer_offset = 0, remarks_offset = 0;
    std::array<std::uint8_t, CmfHeader::Channels> channel_in_use{};
    unsigned instrument_count = 0, basic_tempo = 0;
    std::string title, composer, remarks;
    std::vector<std::array<std::uint8_t, CmfInstrumentBytes>> instruments;
    std::vector<ReadEvent> events; // up to and with the end of track
    std::vector<std::uint8_t> stream;
    std::int64_t end_tick = 0; // the tick of FF 2F 00

    double Seconds() const { return static_cast<double>(end_tick) / ticks_per_second; }
};

// Decodes the whole file; a fault in it fails the calling test (ADD_FAILURE) and stops reading.
ReadCmf ReadCmfFile(const std::vector<std::uint8_t>& file);
