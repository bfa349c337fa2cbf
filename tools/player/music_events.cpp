// tools/player/music_events.cpp: the music block of a Creative Music File read event by event.
#include "tools/player/music_events.h"

#include <cstdio>

#include "common/cmf_layout.h"

namespace {

constexpr std::size_t MostDelayBytes = 4;

std::string Hex(std::uint8_t byte)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// The system messages MIDI leaves undefined.
bool Undefined(std::uint8_t status)
{
    return status == 0xF4 || status == 0xF5 || status == 0xF9 || status == 0xFD;
}

// Data bytes after a system status byte other than F0h, F7h and FFh.
int SystemDataBytes(std::uint8_t status)
{
    switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
    }
}

} // namespace

std::string HexOffset(std::size_t offset)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%zX", offset);
    return text;
}

std::string StreamFault::Text() const
{
    return what + " at offset " + HexOffset(offset);
}

MusicReader::MusicReader(std::span<const std::uint8_t> bytes, std::size_t music_offset)
    : bytes_(bytes), music_offset_(music_offset), position_(music_offset)
{
}

void MusicReader::Rewind()
{
    position_ = music_offset_;
    running_status_ = 0;
    fault_.reset();
}

std::optional<std::uint8_t> MusicReader::Next()
{
    if (position_ >= bytes_.size()) return std::nullopt;
    return bytes_[position_++];
}

void MusicReader::Refuse(std::string what, std::size_t at, bool cut)
{
    if (!fault_) fault_ = StreamFault{std::move(what), at, cut};
}

std::optional<std::uint32_t> MusicReader::ReadLongerDelay()
{
    if (fault_) return std::nullopt;
    const VariableLengthRead delay = ReadVariableLength(bytes_, position_, MostDelayBytes);
    if (delay.outcome == VariableLengthRead::Outcome::TooLong) {
        Refuse("a delay number longer than four bytes", position_);
        return std::nullopt;
    }
    if (delay.outcome == VariableLengthRead::Outcome::CutShort && delay.length > 0) {
        Refuse("a delay number cut short by the end of the data", position_, true);
        return std::nullopt;
    }
    position_ += delay.length;
    if (delay.outcome == VariableLengthRead::Outcome::CutShort) return std::nullopt;
    return static_cast<std::uint32_t>(delay.value);
}

std::optional<MusicEvent> MusicReader::ReadOtherEvent()
{
    if (fault_ || AtEnd()) return std::nullopt;
    const std::size_t start = position_;
    MusicEvent event;
    event.offset = start;
    auto cut_short = [&](const char* what) -> std::optional<MusicEvent> {
        position_ = start;
        Refuse(std::string(what) + " cut short by the end of the data", start, true);
        return std::nullopt;
    };

    const std::uint8_t lead = bytes_[position_];
    if (lead & 0x80) {
        ++position_;
        event.status = lead;
    } else if (running_status_ != 0) {
        event.status = running_status_;
    } else {
        Refuse("data byte " + Hex(lead) + " with no running status to continue", start);
        return std::nullopt;
    }

    // ReadEvent reads every whole channel event itself: one that comes here is cut short.
    if (event.status < 0xF0) return cut_short("an event");
    if (Undefined(event.status)) {
        position_ = start;
        Refuse("undefined status byte " + Hex(event.status), start);
        return std::nullopt;
    }
    switch (event.status) {
    case 0xF0:
    case 0xF7:
        // A system-exclusive message runs to its closing F7h.
        for (;;) {
            const auto byte = Next();
            if (!byte) return cut_short("a system-exclusive message");
            if (*byte == 0xF7) break;
        }
        return event;
    case 0xFF: {
        const auto type = Next();
        if (!type) return cut_short("a meta event");
        event.meta_type = *type;
        const auto length = ReadDelay();
        if (fault_ && fault_->cut) {
            fault_.reset();
            return cut_short("a meta event");
        }
        if (fault_) {
            // A length number longer than four bytes: the fault is the event's.
            fault_->offset = start;
            fault_->what = "a meta event's length longer than four bytes";
            position_ = start;
            return std::nullopt;
        }
        if (!length || *length > bytes_.size() - position_) return cut_short("a meta event");
        position_ += *length;
        return event;
    }
    default:
        for (int count = SystemDataBytes(event.status); count > 0; --count)
            if (!Next()) return cut_short("an event");
        return event;
    }
}
