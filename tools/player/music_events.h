// tools/player/music_events.h: the music block of a Creative Music File read event by event: the
// one reader of its bytes, for the sequencer and for the check that runs before any sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct MusicEvent {
    std::size_t offset = 0; // in the file, where the event (its status byte, if any) begins
    std::uint8_t status = 0;
    std::uint8_t first = 0, second = 0; // a channel event's data bytes, seven bits each
    std::uint8_t meta_type = 0;         // for FFh

    bool EndOfTrack() const { return status == 0xFF && meta_type == 0x2F; }
};

// What makes a stream unplayable, and where.
struct StreamFault {
    std::string what; // "undefined status byte F4"
    std::size_t offset = 0;
    // The data ends inside the event or delay number at offset: what stands before it is whole.
    bool cut = false;

    // "undefined status byte F4 at offset 0x8B"
    std::string Text() const;
};

class MusicReader {
public:
    // bytes is the whole file, music_offset inside it; bytes must outlive the reader.
    MusicReader(std::span<const std::uint8_t> bytes, std::size_t music_offset);

    // Back to the first delay, with no running status.
    void Rewind();
    bool AtEnd() const { return position_ >= bytes_.size(); }
    std::size_t Position() const { return position_; }

    // A delay number of one to four bytes. Nothing when the data ends before it or inside it:
    // the song ends there (the second is a fault that says the data is cut).
    std::optional<std::uint32_t> ReadDelay()
    {
        // Most delays are one byte.
        if (!fault_ && position_ < bytes_.size() && bytes_[position_] < 0x80)
            return bytes_[position_++];
        return ReadLongerDelay();
    }
    // One event. The reader does not move past a fault.
    std::optional<MusicEvent> ReadEvent()
    {
        // Most events are channel events, whole, most of them after a status byte of their own
        // or the one before.
        if (!fault_ && position_ < bytes_.size()) {
            const std::uint8_t lead = bytes_[position_];
            const std::uint8_t status = (lead & 0x80) != 0 ? lead : running_status_;
            const std::size_t at = position_ + ((lead & 0x80) != 0 ? 1 : 0);
            const std::size_t data_bytes = (status & 0xE0) == 0xC0 ? 1 : 2; // Cn and Dn take one
            if (status >= 0x80 && status < 0xF0 && bytes_.size() - at >= data_bytes) {
                MusicEvent event;
                event.offset = position_;
                event.status = status;
                event.first = bytes_[at] & 0x7F;
                event.second = data_bytes == 2 ? bytes_[at + 1] & 0x7F : 0;
                position_ = at + data_bytes;
                running_status_ = status; // system messages leave it as it was
                return event;
            }
        }
        return ReadOtherEvent();
    }

    // Set when a read refused what it found.
    const std::optional<StreamFault>& Fault() const { return fault_; }

private:
    std::optional<std::uint32_t> ReadLongerDelay();
    std::optional<MusicEvent> ReadOtherEvent();
    std::optional<std::uint8_t> Next();
    void Refuse(std::string what, std::size_t at, bool cut = false);

    std::span<const std::uint8_t> bytes_;
    std::size_t music_offset_;
    std::size_t position_;
    std::uint8_t running_status_ = 0;
    std::optional<StreamFault> fault_;
};

// Text for a number of bytes as the fault messages write offsets: "0x8B".
std::string HexOffset(std::size_t offset);
