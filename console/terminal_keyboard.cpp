// console/terminal_keyboard.cpp: key presses from a terminal in raw mode.
#include "console/terminal_keyboard.h"

#include <chrono>

TerminalKeyboard::TerminalKeyboard(Terminal& terminal, std::function<void()> on_wake)
    : terminal_(terminal), on_wake_(std::move(on_wake))
{
}

void TerminalKeyboard::TakeWaitingBytes()
{
    // Bounded, so that a flood of input cannot hold PollKey for long.
    for (int count = 0; count < 1024; ++count) {
        auto byte = terminal_.ReadByte(std::chrono::milliseconds(0));
        if (!byte) break;
        decoder_.Feed(*byte, KeyDecoder::Clock::now());
    }
    if (on_wake_) on_wake_();
}

std::optional<std::string> TerminalKeyboard::PollKey()
{
    if (!ready_) {
        TakeWaitingBytes();
        ready_ = decoder_.Next(KeyDecoder::Clock::now());
    }
    return std::exchange(ready_, std::nullopt);
}

void TerminalKeyboard::WaitUntilReady()
{
    while (!ready_) {
        ready_ = decoder_.Next(KeyDecoder::Clock::now());
        if (ready_) return;
        auto wait = WaitForever;
        if (auto decide = decoder_.TimeToDecide(KeyDecoder::Clock::now()))
            wait = std::chrono::ceil<std::chrono::milliseconds>(*decide);
        auto byte = terminal_.ReadByte(wait);
        if (byte) decoder_.Feed(*byte, KeyDecoder::Clock::now());
        if (on_wake_) on_wake_();
    }
}
