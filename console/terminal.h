// console/terminal.h: the terminal as the console sees it: bytes out, bytes in, a size.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

struct WindowSize {
    int columns = 80;
    int rows = 25;
};

// ReadByte's wait for "until a byte comes".
constexpr auto WaitForever = std::chrono::milliseconds::max();

class Terminal {
public:
    virtual ~Terminal() = default;
    virtual void Write(std::string_view bytes) = 0;
    // The next input byte, waiting up to `wait` for it; nothing when the wait ran out or the
    // window changed size meanwhile. Input that has ended throws InputExhausted.
    virtual std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds wait) = 0;
    virtual WindowSize Size() const = 0;
    // True once after each change of the window's size.
    virtual bool TakeResize() = 0;
};
