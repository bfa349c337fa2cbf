// tests/fakes/fake_terminal.h: a terminal whose output is kept and whose input a test queues.
#pragma once

#include <deque>
#include <string>
#include <utility>

#include "console/terminal.h"

class FakeTerminal : public Terminal {
public:
    void Write(std::string_view bytes) override { output.append(bytes); }
    // A queued byte at once; with none queued a finite wait passes in real time and gives
    // nothing, and a wait for ever throws InputExhausted (a test must never hang).
    std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds wait) override;
    WindowSize Size() const override { return size; }
    bool TakeResize() override { return std::exchange(resized_, false); }

    void Type(std::string_view bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }
    void Resize(WindowSize new_size)
    {
        size = new_size;
        resized_ = true;
    }
    // The output since the last call.
    std::string TakeOutput() { return std::exchange(output, std::string()); }

    std::string output;
    std::deque<std::uint8_t> input;
    WindowSize size{};
    bool input_ended = false; // the queue's end is the input's end: ReadByte throws

private:
    bool resized_ = false;
};
