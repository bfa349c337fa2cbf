// console/key_decoder.h: terminal bytes into key presses: escape sequences of the cursor, editing
// and function keys become character 0 and the scan code; a lone Esc is told from the start of a
// sequence by waiting LoneEscapeWait for the next byte. Shared by the console and the player.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

constexpr auto LoneEscapeWait = std::chrono::milliseconds(25);

class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;

    // One byte as it arrived from the terminal.
    void Feed(std::uint8_t byte, Clock::time_point arrived);

    // The next complete key press, if any: one character, or character 0 and a scan code. A
    // pending Esc with nothing after it for LoneEscapeWait is given as character 27. Unknown
    // sequences are discarded whole.
    std::optional<std::string> Next(Clock::time_point now);

    // How long the caller may sleep before Next could give a key without a new byte: nothing
    // when no lone Esc is pending.
    std::optional<Clock::duration> TimeToDecide(Clock::time_point now) const;

    bool HasPendingBytes() const { return !pending_.empty() || !ready_.empty(); }

private:
    void Decode(bool escape_timed_out);
    std::deque<std::uint8_t> pending_;
    std::deque<std::string> ready_;
    Clock::time_point last_byte_{};
};
