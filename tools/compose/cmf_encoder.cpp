// tools/compose/cmf_encoder.cpp: writes a parsed score as a CMF file.
#include "tools/compose/cmf_encoder.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <tuple>

namespace {

// The order of events that fall on one tick: rhythm mode is set first, keys are released before
// the rest, and new notes start only after their channel has its patch and controllers.
enum class Slot { RhythmMode, NoteOff, Program, Controller, NoteOn, End };

struct StreamEvent {
    std::int64_t tick = 0;
    Slot slot = Slot::NoteOn;
    int channel = 0;
    std::size_t sequence = 0; // keeps the score's own order among equals
    std::vector<std::uint8_t> bytes;
};

void PutWord(std::vector<std::uint8_t>& file, std::size_t offset, std::size_t value)
{
    // The parser's limits keep every text short and the instruments at 128 at most, so nothing a
    // header word holds comes near 64 KiB.
    assert(value <= 0xFFFF);
    file[offset] = static_cast<std::uint8_t>(value & 0xFF);
    file[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint8_t Status(std::uint8_t kind, int channel)
{
    return static_cast<std::uint8_t>(kind | (channel & 0x0F));
}

class InstrumentBlock {
public:
    std::uint8_t ProgramFor(const OplPatch& written, int level_db, bool one_operator_drum)
    {
        const OplPatch patch = InstrumentFor(written, level_db, one_operator_drum);
        const auto found = std::find(patches_.begin(), patches_.end(), patch);
        if (found != patches_.end()) return static_cast<std::uint8_t>(found - patches_.begin());
        // The parser refuses a score that would need more.
        assert(patches_.size() < CmfMostInstruments);
        patches_.push_back(patch);
        return static_cast<std::uint8_t>(patches_.size() - 1);
    }
    const std::vector<OplPatch>& Patches() const { return patches_; }

private:
    std::vector<OplPatch> patches_;
};

std::vector<StreamEvent> CollectEvents(const Score& score, const CmfTiming& timing,
                                       InstrumentBlock& instruments)
{
    std::vector<StreamEvent> events;
    const auto add = [&](std::int64_t unit, Slot slot, int channel,
                         std::vector<std::uint8_t> bytes) {
        events.push_back(
            {unit * timing.ticks_per_unit, slot, channel, events.size(), std::move(bytes)});
    };
    if (score.rhythm_mode && !score.voices.empty()) {
        int lowest = 15;
        for (const Voice& voice : score.voices)
            lowest = std::min(lowest, voice.channel);
        add(0, Slot::RhythmMode, lowest, {Status(0xB0, lowest), RhythmController, 1});
    }
    for (const Voice& voice : score.voices) {
        const bool one_operator_drum = PlaysOneOperatorDrum(score, voice);
        for (const ChannelEvent& event : voice.events) {
            if (event.kind == ChannelEvent::Kind::Program) {
                add(event.at, Slot::Program, voice.channel,
                    {Status(0xC0, voice.channel),
                     instruments.ProgramFor(event.patch, event.level_db, one_operator_drum)});
            } else {
                add(event.at, Slot::Controller, voice.channel,
                    {Status(0xB0, voice.channel), event.controller, event.value});
            }
        }
        for (const TimedNote& note : voice.notes) {
            add(note.start, Slot::NoteOn, voice.channel,
                {Status(0x90, voice.channel), note.key, note.velocity});
            if (score.note_off == NoteOffStyle::NoteOff) {
                add(note.start + note.sounding, Slot::NoteOff, voice.channel,
                    {Status(0x80, voice.channel), note.key, 0x40});
            } else {
                add(note.start + note.sounding, Slot::NoteOff, voice.channel,
                    {Status(0x90, voice.channel), note.key, 0});
            }
        }
    }
    add(score.Length(), Slot::End, 16, {0xFF, 0x2F, 0x00});
    std::stable_sort(events.begin(), events.end(), [](const StreamEvent& a, const StreamEvent& b) {
        return std::tie(a.tick, a.slot, a.channel, a.sequence) <
               std::tie(b.tick, b.slot, b.channel, b.sequence);
    });
    return events;
}

std::vector<std::uint8_t> EncodeStream(const std::vector<StreamEvent>& events)
{
    std::vector<std::uint8_t> stream;
    std::int64_t now = 0;
    std::uint8_t running_status = 0;
    for (const StreamEvent& event : events) {
        // Events are sorted by tick, so no delta is negative.
        AppendVariableLength(stream, static_cast<std::uint64_t>(event.tick - now));
        now = event.tick;
        const std::uint8_t status = event.bytes.front();
        const bool channel_message = status < 0xF0;
        // A channel message with the status of the one before it leaves its status byte out.
        const std::size_t first = channel_message && status == running_status ? 1 : 0;
        stream.insert(stream.end(), event.bytes.begin() + static_cast<std::ptrdiff_t>(first),
                      event.bytes.end());
        running_status = channel_message ? status : 0;
    }
    return stream;
}

} // namespace

OplPatch InstrumentFor(const OplPatch& written, int level_db, bool one_operator_drum)
{
    return {written.name, Attenuated(written.registers, level_db, one_operator_drum)};
}

// The kick sounds through two operators like a melodic voice; the other drums, one.
bool PlaysOneOperatorDrum(const Score& score, const Voice& voice)
{
    return IsDrumVoice(score, voice) && voice.channel != FirstDrumChannel;
}

CmfTiming TimingFor(int tempo_bpm)
{
    if (tempo_bpm % 5 == 0) {
        return {96, static_cast<std::uint16_t>(tempo_bpm * 96 / 60), 1};
    }
    return {480, static_cast<std::uint16_t>(tempo_bpm * 480 / 60), 5};
}

std::vector<std::uint8_t> EncodeCmf(const Score& score)
{
    const CmfTiming timing = TimingFor(score.tempo_bpm);
    InstrumentBlock instruments;
    const std::vector<std::uint8_t> stream =
        EncodeStream(CollectEvents(score, timing, instruments));

    std::vector<std::uint8_t> file(CmfHeader::Size, 0);
    std::copy(CmfHeader::SignatureText.begin(), CmfHeader::SignatureText.end(), file.begin());
    PutWord(file, CmfHeader::Version, 0x0101);
    PutWord(file, CmfHeader::InstrumentOffset, file.size());
    for (const OplPatch& patch : instruments.Patches()) {
        const auto record = InstrumentRecord(patch.registers);
        file.insert(file.end(), record.begin(), record.end());
    }
    const auto put_string = [&](std::size_t header_offset, const std::string& text) {
        if (text.empty()) return;
        PutWord(file, header_offset, file.size());
        file.insert(file.end(), text.begin(), text.end());
        file.push_back(0);
    };
    put_string(CmfHeader::TitleOffset, score.title);
    put_string(CmfHeader::ComposerOffset, score.composer);
    put_string(CmfHeader::RemarksOffset, score.remarks);
    PutWord(file, CmfHeader::MusicOffset, file.size());
    file.insert(file.end(), stream.begin(), stream.end());

    PutWord(file, CmfHeader::TicksPerQuarter, timing.ticks_per_quarter);
    PutWord(file, CmfHeader::TicksPerSecond, timing.ticks_per_second);
    for (const Voice& voice : score.voices)
        file[CmfHeader::ChannelInUse + voice.channel] = 1;
    PutWord(file, CmfHeader::InstrumentCount, instruments.Patches().size());
    PutWord(file, CmfHeader::BasicTempo, static_cast<std::size_t>(score.tempo_bpm));
    return file;
}
