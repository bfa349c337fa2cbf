// tests/tools/compose/cmf_reader.cpp: the reader's decoding of header, instruments and events.
#include "tests/tools/compose/cmf_reader.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/cmf_layout.h"

namespace {

unsigned Word(const std::vector<std::uint8_t>& file, std::size_t at)
{
    return at + 1 < file.size() ? file[at] | (file[at + 1] << 8) : 0;
}

std::string StringAt(const std::vector<std::uint8_t>& file, unsigned offset)
{
    std::string text;
    if (offset == 0) return text;
    for (std::size_t at = offset; at < file.size() && file[at] != 0; ++at) {
        text.push_back(static_cast<char>(file[at]));
    }
    return text;
}

std::size_t DataBytes(std::uint8_t status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    default: return 2;
    }
}

} // namespace

void PrintTo(const ReadEvent& event, std::ostream* out)
{
    *out << "@" << event.tick << ":";
    for (const std::uint8_t byte : event.message) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        *out << hex;
    }
}

ReadCmf ReadCmfFile(const std::vector<std::uint8_t>& file)
{
    ReadCmf song;
    if (file.size() < CmfHeader::Size) {
        ADD_FAILURE() << "a CMF file of " << file.size() << " bytes has no room for its header";
        return song;
    }
    song.signature.assign(file.begin() + CmfHeader::Signature,
                          file.begin() + CmfHeader::Signature + CmfHeader::SignatureText.size());
    song.version = Word(file, CmfHeader::Version);
    song.instrument_offset = Word(file, CmfHeader::InstrumentOffset);
    song.music_offset = Word(file, CmfHeader::MusicOffset);
    song.ticks_per_quarter = Word(file, CmfHeader::TicksPerQuarter);
    song.ticks_per_second = Word(file, CmfHeader::TicksPerSecond);
    song.title_offset = Word(file, CmfHeader::TitleOffset);
    song.composer_offset = Word(file, CmfHeader::ComposerOffset);
    song.remarks_offset = Word(file, CmfHeader::RemarksOffset);
    std::copy_n(file.begin() + CmfHeader::ChannelInUse, CmfHeader::Channels,
                song.channel_in_use.begin());
    song.instrument_count = Word(file, CmfHeader::InstrumentCount);
    song.basic_tempo = Word(file, CmfHeader::BasicTempo);
    song.title = StringAt(file, song.title_offset);
    song.composer = StringAt(file, song.composer_offset);
    song.remarks = StringAt(file, song.remarks_offset);
    for (unsigned i = 0; i < song.instrument_count; ++i) {
        const std::size_t at = song.instrument_offset + CmfInstrumentBytes * i;
        if (at + CmfInstrumentBytes > file.size()) {
            ADD_FAILURE() << "instrument " << i << " lies past the end of the file";
            return song;
        }
        std::array<std::uint8_t, CmfInstrumentBytes> record{};
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), CmfInstrumentBytes,
                    record.begin());
        song.instruments.push_back(record);
    }
    song.stream.assign(file.begin() + song.music_offset, file.end());

    std::size_t at = song.music_offset;
    std::int64_t tick = 0;
    std::uint8_t running_status = 0;
    while (at < file.size()) {
        // No number is longer than the file.
        const VariableLengthRead delta = ReadVariableLength(file, at, file.size());
        if (delta.outcome != VariableLengthRead::Outcome::Read) break;
        tick += static_cast<std::int64_t>(delta.value);
        at += delta.length;
        if (at >= file.size()) break;
        ReadEvent event{tick, {}};
        std::uint8_t status = file[at];
        if (status & 0x80) {
            ++at;
        } else {
            status = running_status;
            if (status == 0) {
                ADD_FAILURE() << "a data byte at offset " << at << " without a status before it";
                return song;
            }
        }
        event.message.push_back(status);
        const std::size_t count = status == 0xFF ? 2 : DataBytes(status);
        for (std::size_t i = 0; i < count && at < file.size(); ++i)
            event.message.push_back(file[at++]);
        running_status = status < 0xF0 ? status : 0;
        song.events.push_back(event);
        if (status == 0xFF && event.message == std::vector<std::uint8_t>{0xFF, 0x2F, 0x00}) {
            song.end_tick = tick;
            if (at != file.size())
                ADD_FAILURE() << file.size() - at << " bytes after the end of track";
            return song;
        }
    }
    ADD_FAILURE() << "the event stream has no end of track (FF 2F 00)";
    return song;
}
