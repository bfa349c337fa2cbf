// console/terminal_keyboard.h: key presses from a terminal in raw mode, through the key decoder.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "console/key_decoder.h"
#include "console/keyboard.h"
#include "console/terminal.h"

class TerminalKeyboard : public Keyboard {
public:
    // on_wake runs whenever the keyboard wakes or is asked for a key (the terminal view redraws
    // after a resize) and tells whether the user can see the screen. While they cannot, keys
    // are held, in order, and given once they can. clock tells the time the bytes are read at.
    explicit TerminalKeyboard(Terminal& terminal, std::function<bool()> on_wake = {},
                              std::function<KeyDecoder::Clock::time_point()> clock = {});

    std::optional<std::string> PollKey() override;
    void WaitUntilReady() override;

private:
    void TakeWaitingBytes();
    void DecodeReadyKeys();
    bool ScreenVisible();
    KeyDecoder::Clock::time_point Now() const;

    Terminal& terminal_;
    std::function<bool()> on_wake_;
    std::function<KeyDecoder::Clock::time_point()> clock_;
    KeyDecoder decoder_;
    std::deque<std::string> held_; // decoded, not yet given
};
