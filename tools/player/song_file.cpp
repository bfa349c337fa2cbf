// tools/player/song_file.cpp: the two kinds of .CMF song, recognised and checked.
#include "tools/player/song_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/cmf_layout.h"
#include "common/printable_text.h"
#include "common/tool_error.h"

namespace {

constexpr std::size_t MostTextBytes = 256;

// A Macs Opera song: signature, one byte, 99 orders, then five words, then the instruments.
constexpr std::size_t MacsOperaOrders = 99;
constexpr std::uint16_t MacsOperaEndOfOrders = 99;
constexpr std::size_t MacsOperaOrdersAt = 5;
constexpr std::size_t MacsOperaPatternCountAt = MacsOperaOrdersAt + 2 * MacsOperaOrders;
constexpr std::size_t MacsOperaHeaderBytes = MacsOperaPatternCountAt + 8;
constexpr std::size_t MacsOperaInstrumentBytes = 69; // 55 bytes of settings, a 14-byte name
constexpr std::size_t MacsOperaEventBytes = 6;       // row, column, note, instrument, volume, pitch
constexpr std::uint8_t MacsOperaEndOfPattern = 0xFF;
constexpr std::uint8_t MacsOperaPatternBreak = 1; // the note that ends a pattern at its row

std::uint16_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::string_view signature)
{
    return bytes.size() >= signature.size() &&
           std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

// A zero-terminated text of the header, cut at the end of the file or MostTextBytes.
std::string HeaderText(const std::vector<std::uint8_t>& bytes, std::uint16_t offset)
{
    if (offset == 0 || offset >= bytes.size()) return {};
    const auto* start = reinterpret_cast<const char*>(bytes.data()) + offset;
    std::string_view text(start, std::min(bytes.size() - offset, MostTextBytes));
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return Printable(text);
}

void ParseCreative(SongFile& song)
{
    const auto& bytes = song.bytes;
    CreativeHeader& header = song.creative;
    if (bytes.size() < 6) throw ToolError("the Creative Music File header is cut short");
    header.version_minor = bytes[CmfHeader::Version];
    header.version_major = bytes[CmfHeader::Version + 1];
    if (header.version_major != 1 || header.version_minor > 1)
        throw ToolError("version " + std::to_string(header.version_major) + "." +
                        std::to_string(header.version_minor) +
                        " of the Creative Music File is not known");
    const bool version_10 = header.version_minor == 0;
    const std::size_t header_bytes = version_10 ? CmfHeader::SizeOfVersion10 : CmfHeader::Size;
    if (bytes.size() < header_bytes)
        throw ToolError("the header of this version " + std::to_string(header.version_major) + "." +
                        std::to_string(header.version_minor) + " Creative Music File is cut short");

    header.instrument_offset = Word(bytes, CmfHeader::InstrumentOffset);
    header.music_offset = Word(bytes, CmfHeader::MusicOffset);
    header.ticks_per_quarter = Word(bytes, CmfHeader::TicksPerQuarter);
    header.ticks_per_second = Word(bytes, CmfHeader::TicksPerSecond);
    header.title_offset = Word(bytes, CmfHeader::TitleOffset);
    header.composer_offset = Word(bytes, CmfHeader::ComposerOffset);
    header.remarks_offset = Word(bytes, CmfHeader::RemarksOffset);
    std::copy_n(bytes.begin() + CmfHeader::ChannelInUse, CmfHeader::Channels,
                header.channels_in_use);
    header.instrument_count =
        version_10 ? bytes[CmfHeader::InstrumentCount] : Word(bytes, CmfHeader::InstrumentCount);
    header.tempo = version_10 ? 0 : Word(bytes, CmfHeader::BasicTempo);

    if (header.ticks_per_second == 0) throw ToolError("the song's clock has 0 ticks a second");
    if (header.instrument_count > CmfMostInstruments)
        throw ToolError("the song claims " + std::to_string(header.instrument_count) +
                        " instruments, more than the 128 a song can use");
    const std::size_t instruments_end =
        header.instrument_offset + std::size_t{header.instrument_count} * CmfInstrumentBytes;
    if (header.instrument_offset < header_bytes || instruments_end > bytes.size())
        throw ToolError("the instrument block lies outside the file");
    if (header.music_offset < header_bytes || header.music_offset >= bytes.size())
        throw ToolError("the music block lies outside the file");
    for (std::uint16_t offset :
         {header.title_offset, header.composer_offset, header.remarks_offset})
        if (offset != 0 && (offset < header_bytes || offset >= bytes.size()))
            throw ToolError("a text of the header lies outside the file");

    song.title = HeaderText(bytes, header.title_offset);
    song.composer = HeaderText(bytes, header.composer_offset);
    song.remarks = HeaderText(bytes, header.remarks_offset);
}

void ParseMacsOpera(SongFile& song)
{
    const auto& bytes = song.bytes;
    MacsOperaHeader& header = song.macs_opera;
    if (bytes.size() < MacsOperaHeaderBytes) throw ToolError("the Macs Opera header is cut short");
    header.order_count = 0;
    while (header.order_count < MacsOperaOrders &&
           Word(bytes, MacsOperaOrdersAt + 2 * header.order_count) != MacsOperaEndOfOrders)
        ++header.order_count;
    if (header.order_count == 0) throw ToolError("the song has no orders to play");
    header.pattern_count = Word(bytes, MacsOperaPatternCountAt);
    header.speed = Word(bytes, MacsOperaPatternCountAt + 2);
    header.rhythm_mode = Word(bytes, MacsOperaPatternCountAt + 4);
    header.instrument_count = Word(bytes, MacsOperaPatternCountAt + 6);
    if (header.speed < 1 || header.speed > 3)
        throw ToolError("the song's speed " + std::to_string(header.speed) + " is not 1, 2 or 3");
    if (header.pattern_count == 0 || header.pattern_count > MacsOperaOrders)
        throw ToolError("the song claims " + std::to_string(header.pattern_count) + " patterns");
    if (header.instrument_count > 255)
        throw ToolError("the song claims " + std::to_string(header.instrument_count) +
                        " instruments");
    for (std::uint16_t order = 0; order < header.order_count; ++order) {
        const std::uint16_t pattern = Word(bytes, MacsOperaOrdersAt + 2 * order);
        if (pattern >= header.pattern_count)
            throw ToolError("order " + std::to_string(order + 1) + " names pattern " +
                            std::to_string(pattern + 1) + " of " +
                            std::to_string(header.pattern_count));
    }
    std::size_t at =
        MacsOperaHeaderBytes + std::size_t{header.instrument_count} * MacsOperaInstrumentBytes;
    if (at > bytes.size()) throw ToolError("the instrument block lies outside the file");
    // Every pattern is a run of six-byte events closed by one FFh byte.
    for (std::uint16_t pattern = 0; pattern < header.pattern_count; ++pattern) {
        const std::string which = "pattern " + std::to_string(pattern + 1) + " of " +
                                  std::to_string(header.pattern_count);
        while (at < bytes.size() && bytes[at] != MacsOperaEndOfPattern) {
            if (at + MacsOperaEventBytes > bytes.size()) break;
            // libadplug plays such a pattern from memory it never set.
            if (bytes[at] == 0 && bytes[at + 2] == MacsOperaPatternBreak)
                throw ToolError(which + " ends before its first row");
            at += MacsOperaEventBytes;
        }
        if (at >= bytes.size() || bytes[at] != MacsOperaEndOfPattern)
            throw ToolError(which + " is cut short");
        ++at;
    }
}

} // namespace

SongFile ParseSong(std::vector<std::uint8_t> bytes)
{
    if (bytes.size() > MaximumSongBytes) throw ToolError("the file is too large for a song");
    SongFile song;
    song.bytes = std::move(bytes);
    if (StartsWith(song.bytes, CmfHeader::SignatureText)) {
        song.format = SongFormat::Creative;
        ParseCreative(song);
    } else if (StartsWith(song.bytes, "A.H.")) {
        song.format = SongFormat::MacsOpera;
        ParseMacsOpera(song);
    } else {
        throw ToolError("not a CMF song (neither a Creative Music File nor a Macs Opera song)");
    }
    return song;
}

const char* FormatName(SongFormat format)
{
    return format == SongFormat::Creative ? "Creative Music File" : "SoundFX Macs Opera song";
}
