// tests/support/cmf_writer.cpp: small Creative Music Files for tests.
#include "tests/support/cmf_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "common/cmf_layout.h"

namespace {

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Appends a zero-terminated text and gives its offset, or 0 for an empty text.
std::uint16_t AppendText(std::vector<std::uint8_t>& bytes, const std::string& text)
{
    if (text.empty()) return 0;
    auto offset = static_cast<std::uint16_t>(bytes.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return offset;
}

} // namespace

std::vector<std::uint8_t> CmfBytes(const CmfSong& song)
{
    std::vector<std::uint8_t> bytes(CmfHeader::Size, 0);
    std::copy(CmfHeader::SignatureText.begin(), CmfHeader::SignatureText.end(), bytes.begin());
    PutWord(bytes, CmfHeader::Version, 0x0101); // version 1.1
    PutWord(bytes, CmfHeader::TicksPerQuarter, song.ticks_per_quarter);
    PutWord(bytes, CmfHeader::TicksPerSecond, song.ticks_per_second);
    PutWord(bytes, CmfHeader::TitleOffset, AppendText(bytes, song.title));
    PutWord(bytes, CmfHeader::ComposerOffset, AppendText(bytes, song.composer));
    PutWord(bytes, CmfHeader::RemarksOffset, AppendText(bytes, song.remarks));
    for (const auto& event : song.events) {
        if (!event.bytes.empty() && event.bytes[0] >= 0x80 && event.bytes[0] < 0xF0)
            bytes[CmfHeader::ChannelInUse + (event.bytes[0] & 0x0F)] = 1;
    }
    PutWord(bytes, CmfHeader::InstrumentCount, static_cast<std::uint16_t>(song.instruments.size()));
    PutWord(bytes, CmfHeader::BasicTempo, song.tempo);

    PutWord(bytes, CmfHeader::InstrumentOffset, static_cast<std::uint16_t>(bytes.size()));
    for (const auto& instrument : song.instruments)
        bytes.insert(bytes.end(), instrument.begin(), instrument.end());

    PutWord(bytes, CmfHeader::MusicOffset, static_cast<std::uint16_t>(bytes.size()));
    for (const auto& event : song.events) {
        AppendVariableLength(bytes, event.delta_ticks);
        bytes.insert(bytes.end(), event.bytes.begin(), event.bytes.end());
    }
    if (song.end_of_track) bytes.insert(bytes.end(), {0x00, 0xFF, 0x2F, 0x00});
    return bytes;
}

CmfSong MakeTestCmfSong(std::chrono::milliseconds length, const TestSongOptions& options)
{
    constexpr std::uint32_t NoteTicks = 250;
    constexpr std::uint8_t Melody[] = {60, 64, 67, 72, 67, 64};
    CmfSong song;
    song.ticks_per_second = 1000; // one tick a millisecond, so any length is exact
    song.ticks_per_quarter = 500;
    song.title = options.title;
    song.composer = options.composer;
    song.remarks = options.remarks;
    song.events.push_back({0, {0xC0, 0}});
    song.events.push_back({0, {0xC1, 1}});

    auto note_off = [&](std::uint8_t channel, std::uint8_t note) {
        if (options.note_offs == NoteOffStyle::NoteOffEvents)
            return std::vector<std::uint8_t>{static_cast<std::uint8_t>(0x80 | channel), note, 0x40};
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(0x90 | channel), note, 0};
    };
    auto total_ticks = static_cast<std::uint32_t>(std::max<std::int64_t>(length.count(), 1));
    std::uint32_t now = 0;
    for (std::size_t step = 0; now < total_ticks; ++step) {
        std::uint32_t duration = std::min(NoteTicks, total_ticks - now);
        std::uint8_t note = Melody[step % std::size(Melody)];
        song.events.push_back({0, {0x90, note, 0x60}});
        song.events.push_back({0, {0x91, static_cast<std::uint8_t>(note - 12), 0x50}});
        song.events.push_back({duration, note_off(0, note)});
        song.events.push_back({0, note_off(1, static_cast<std::uint8_t>(note - 12))});
        now += duration;
    }
    return song;
}

std::vector<std::uint8_t> MakeTestSong(std::chrono::milliseconds length,
                                       const TestSongOptions& options)
{
    return CmfBytes(MakeTestCmfSong(length, options));
}

void WriteCmf(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("WriteCmf: cannot write " + path.string());
}
