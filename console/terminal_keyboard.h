// console/terminal_keyboard.h: key presses from a terminal in raw mode, through the key decoder.
#pragma once

#include <functional>
#include <utility>

#include "console/key_decoder.h"
#include "console/keyboard.h"
#include "console/terminal.h"

class TerminalKeyboard : public Keyboard {
public:
    // on_wake runs whenever a wait for input ends (the terminal view redraws after a resize).
    explicit TerminalKeyboard(Terminal& terminal, std::function<void()> on_wake = {});

    std::optional<std::string> PollKey() override;
    void WaitUntilReady() override;

private:
    void TakeWaitingBytes();

    Terminal& terminal_;
    std::function<void()> on_wake_;
    KeyDecoder decoder_;
    std::optional<std::string> ready_; // a key decoded while waiting, for the next PollKey
};
