// tests/fakes/scripted_keyboard.cpp: key presses queued by a test.
#include "tests/fakes/scripted_keyboard.h"

std::optional<std::string> ScriptedKeyboard::PollKey()
{
    if (keys_.empty()) {
        if (++empty_polls_ >= EmptyPollLimit) throw InputExhausted{};
        return std::nullopt;
    }
    empty_polls_ = 0;
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

void ScriptedKeyboard::WaitUntilReady()
{
    ++waits;
    if (keys_.empty()) throw InputExhausted{};
}
