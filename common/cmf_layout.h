// common/cmf_layout.h: the layout of a Creative Music File, for the composer that writes one, the
// player that reads one and the tests' writer and reader: the header's fields, the instrument
// records, and the variable-length numbers of the music block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Offsets in the version 1.1 header: the signature, the version (minor byte, then major), then
// little-endian words but for the channel-in-use table of one byte a channel.
namespace CmfHeader {
constexpr std::string_view SignatureText = "CTMF";
constexpr std::size_t Signature = 0x00, Version = 0x04, InstrumentOffset = 0x06, MusicOffset = 0x08,
                      TicksPerQuarter = 0x0A, TicksPerSecond = 0x0C, TitleOffset = 0x0E,
                      ComposerOffset = 0x10, RemarksOffset = 0x12, ChannelInUse = 0x14,
                      InstrumentCount = 0x24, BasicTempo = 0x26, Size = 0x28;
constexpr std::size_t Channels = 16; // entries of the channel-in-use table
// Version 1.0's header has a one-byte instrument count and no tempo, and so stops at 25h.
constexpr std::size_t SizeOfVersion10 = 0x25;
} // namespace CmfHeader

// One instrument record: registers 20h..E0h of two operators, C0h, then padding.
constexpr std::size_t CmfInstrumentBytes = 16;
// The instrument block holds at most one instrument for each program number a program change
// can name.
constexpr std::size_t CmfMostInstruments = 128;

// A variable-length number: seven bits a byte, the highest group first, the top bit set on
// every byte but the last.
void AppendVariableLength(std::vector<std::uint8_t>& bytes, std::uint64_t value);

struct VariableLengthRead {
    enum class Outcome {
        Read,     // value and length are the number's
        CutShort, // the bytes end inside the number (or before it)
        TooLong,  // still going after most_bytes
    };
    Outcome outcome = Outcome::Read;
    std::uint64_t value = 0;
    std::size_t length = 0; // bytes the number takes
};
// The number that starts at `at`, of at most most_bytes bytes.
VariableLengthRead ReadVariableLength(std::span<const std::uint8_t> bytes, std::size_t at,
                                      std::size_t most_bytes);
