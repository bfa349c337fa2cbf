// console/terminal_keyboard.cpp: key presses from a terminal in raw mode.
#include "console/terminal_keyboard.h"

#include <chrono>

TerminalKeyboard::TerminalKeyboard(Terminal& terminal, std::function<bool()> on_wake,
                                   std::function<KeyDecoder::Clock::time_point()> clock)
    : terminal_(terminal), on_wake_(std::move(on_wake)), clock_(std::move(clock))
{
}

KeyDecoder::Clock::time_point TerminalKeyboard::Now() const
{
    return clock_ ? clock_() : KeyDecoder::Clock::now();
}

void TerminalKeyboard::TakeWaitingBytes()
{
    // Bounded, so that a flood of input cannot hold PollKey for long.
    for (int count = 0; count < 1024; ++count) {
        auto byte = terminal_.ReadByte(std::chrono::milliseconds(0));
        if (!byte) break;
        decoder_.Feed(*byte, Now());
    }
}

// Keys are decoded as their bytes come, held or not, so that a lone Esc is told by its own
// time and not by when the screen could be seen again.
void TerminalKeyboard::DecodeReadyKeys()
{
    while (auto key = decoder_.Next(Now()))
        held_.push_back(std::move(*key));
}

bool TerminalKeyboard::ScreenVisible()
{
    return !on_wake_ || on_wake_();
}

std::optional<std::string> TerminalKeyboard::PollKey()
{
    TakeWaitingBytes();
    DecodeReadyKeys();
    if (!ScreenVisible() || held_.empty()) return std::nullopt;
    std::string key = std::move(held_.front());
    held_.pop_front();
    return key;
}

void TerminalKeyboard::WaitUntilReady()
{
    for (;;) {
        DecodeReadyKeys();
        if (ScreenVisible() && !held_.empty()) return;
        // Hidden, a held key waits for the window to grow: only a byte or a resize wakes us.
        auto wait = WaitForever;
        if (auto decide = decoder_.TimeToDecide(Now()))
            wait = std::chrono::ceil<std::chrono::milliseconds>(*decide);
        auto byte = terminal_.ReadByte(wait);
        if (!byte) continue;
        decoder_.Feed(*byte, Now());
        // The rest of a sequence is read before any decision by time: a wait for the processor
        // on a busy machine must not cut an arrow key into an Esc and two letters.
        TakeWaitingBytes();
    }
}
