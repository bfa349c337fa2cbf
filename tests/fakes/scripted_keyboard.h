// tests/fakes/scripted_keyboard.h: key presses queued by a test; running dry ends the run as
// exhausted redirected input does, so a test can never hang waiting for a key.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <string>

#include "console/keyboard.h"

// Key texts as PollKey gives them.
namespace ScriptedKeys {
inline const std::string Up{'\0', 72};
inline const std::string Down{'\0', 80};
inline const std::string Left{'\0', 75};
inline const std::string Right{'\0', 77};
inline const std::string Enter{"\r"};
inline const std::string Esc{"\x1b"};
} // namespace ScriptedKeys

class ScriptedKeyboard : public Keyboard {
public:
    // Empty polls in a row after which PollKey throws InputExhausted: a loop that polls without
    // ever waiting ends instead of spinning for ever.
    static constexpr int EmptyPollLimit = 10000;

    void Push(std::string key) { keys_.push_back(std::move(key)); }
    void Push(std::initializer_list<std::string> keys) { keys_.insert(keys_.end(), keys); }
    std::size_t Pending() const { return keys_.size(); }

    std::optional<std::string> PollKey() override;
    // Returns at once when a key is queued; with an empty queue throws InputExhausted.
    void WaitUntilReady() override;

    int waits = 0; // calls of WaitUntilReady

private:
    std::deque<std::string> keys_;
    int empty_polls_ = 0;
};
