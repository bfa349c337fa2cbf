// console/byte_keyboard.h: redirected standard input as keys: each byte one key, untranslated.
#pragma once

#include "console/keyboard.h"
#include "console/terminal.h"

// When the input ends, PollKey and WaitUntilReady throw InputExhausted.
class ByteKeyboard : public Keyboard {
public:
    explicit ByteKeyboard(Terminal& input) : input_(input) {}

    std::optional<std::string> PollKey() override;
    void WaitUntilReady() override;

private:
    Terminal& input_;
    std::optional<std::uint8_t> ready_;
};
