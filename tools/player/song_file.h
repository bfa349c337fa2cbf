// tools/player/song_file.h: the two kinds of song that carry the .CMF extension, told apart by
// their first bytes and checked whole before anything plays them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/cmf_layout.h"

enum class SongFormat {
    Creative,  // Creative Music File: "CTMF", MIDI-like events for an OPL2 chip
    MacsOpera, // SoundFX Macs Opera: "A.H.", patterns of notes
};

// The header of a Creative Music File, as stored (little-endian words).
struct CreativeHeader {
    std::uint8_t version_major = 1, version_minor = 1;
    std::uint16_t instrument_offset = 0;
    std::uint16_t music_offset = 0;
    std::uint16_t ticks_per_quarter = 0;
    std::uint16_t ticks_per_second = 0;
    std::uint16_t title_offset = 0, composer_offset = 0, remarks_offset = 0;
    std::uint8_t channels_in_use[CmfHeader::Channels] = {};
    std::uint16_t instrument_count = 0;
    std::uint16_t tempo = 0; // version 1.1 only
};

struct MacsOperaHeader {
    std::uint16_t speed = 0; // 1, 2 or 3: 18.2, 9.1 or 4.55 rows a second
    std::uint16_t rhythm_mode = 0;
    std::uint16_t pattern_count = 0;
    std::uint16_t instrument_count = 0;
    std::uint16_t order_count = 0; // orders before the end mark
};

struct SongFile {
    SongFormat format = SongFormat::Creative;
    std::vector<std::uint8_t> bytes; // the whole file
    CreativeHeader creative;         // for SongFormat::Creative
    MacsOperaHeader macs_opera;      // for SongFormat::MacsOpera
    // From the header where the file has them; printable ASCII only.
    std::string title, composer, remarks;
};

// The largest file taken as a song; real ones are a few dozen kilobytes.
constexpr std::size_t MaximumSongBytes = 4 * 1024 * 1024;

// Tells the kind of song by its signature and checks that every block the header names lies
// inside the file and is sane. Throws ToolError with one sentence saying what is wrong.
SongFile ParseSong(std::vector<std::uint8_t> bytes);

// "Creative Music File" or "SoundFX Macs Opera song".
const char* FormatName(SongFormat format);
