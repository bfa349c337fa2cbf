// tests/support/cmf_writer.h: small Creative Music Files for tests: a header, instruments and an
// event stream, or a ready-made short song of a given length (MakeTestSong).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cmf_layout.h"

// One instrument as the file stores it: modulator and carrier bytes for registers 20h, 40h, 60h,
// 80h and E0h, then the feedback/connection byte for C0h (the last five bytes are padding).
using CmfInstrument = std::array<std::uint8_t, CmfInstrumentBytes>;

// A soft organ-like tone and a short plucked one; both sound at once on any OPL emulator.
constexpr CmfInstrument OrganInstrument = {0x01, 0x01, 0x10, 0x00, 0xF2, 0xF2, 0x54, 0x54,
                                           0x00, 0x00, 0x00, 0,    0,    0,    0,    0};
constexpr CmfInstrument PluckInstrument = {0x21, 0x21, 0x18, 0x00, 0xF5, 0xF3, 0x46, 0x45,
                                           0x00, 0x00, 0x0C, 0,    0,    0,    0,    0};

// One MIDI event of the music block: the delta time before it, then its bytes (status byte first;
// leave the status out to use running status).
struct CmfEvent {
    std::uint32_t delta_ticks = 0;
    std::vector<std::uint8_t> bytes;
};

struct CmfSong {
    std::uint16_t ticks_per_quarter = 48;
    std::uint16_t ticks_per_second = 96;
    std::uint16_t tempo = 120;
    std::string title{}, composer{}, remarks{}; // empty: the header's offset is 0 (no text)
    std::vector<CmfInstrument> instruments{OrganInstrument, PluckInstrument};
    std::vector<CmfEvent> events;
    bool end_of_track = true; // append FF 2F 00 after the events
};

// The file's bytes: a version 1.1 header, the texts, the instrument block, the music block.
std::vector<std::uint8_t> CmfBytes(const CmfSong& song);

enum class NoteOffStyle {
    NoteOffEvents, // 8n kk 40h
    ZeroVelocity,  // 9n kk 00
};

struct TestSongOptions {
    NoteOffStyle note_offs = NoteOffStyle::NoteOffEvents;
    std::string title{}, composer{}, remarks{};
};

// A melody of quarter-second notes on two channels that lasts exactly `length` (rounded to the
// song's 1 ms clock ticks) and then ends with FF 2F 00.
CmfSong MakeTestCmfSong(std::chrono::milliseconds length, const TestSongOptions& options = {});
std::vector<std::uint8_t> MakeTestSong(std::chrono::milliseconds length,
                                       const TestSongOptions& options = {});

// Writes the bytes to a file, replacing one of that name; throws std::runtime_error on failure.
void WriteCmf(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
