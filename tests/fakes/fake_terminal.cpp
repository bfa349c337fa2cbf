// tests/fakes/fake_terminal.cpp: a terminal whose output is kept and whose input a test queues.
#include "tests/fakes/fake_terminal.h"

#include <thread>

#include "console/keyboard.h"

std::optional<std::uint8_t> FakeTerminal::ReadByte(std::chrono::milliseconds wait)
{
    if (!input.empty()) {
        std::uint8_t byte = input.front();
        input.pop_front();
        return byte;
    }
    if (input_ended || wait == WaitForever) throw InputExhausted{};
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    return std::nullopt;
}
