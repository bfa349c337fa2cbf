// console/keyboard.h: where key presses come from (the terminal, or bytes of redirected input).
#pragma once

#include <optional>
#include <string>

// Thrown by a keyboard whose redirected input has run out: the program then ends as at its
// normal end. Not a Failure: error recovery never sees it.
struct InputExhausted {};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // The next key press without waiting: one character, or character 0 and the scan code.
    virtual std::optional<std::string> PollKey() = 0;
    // Sleeps until a key press is ready (PollKey would return one); uses no CPU meanwhile.
    virtual void WaitUntilReady() = 0;
};
