// tools/zip/output_window.h: the DOS-era decoders' output, with the window their back-references
// read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/zip/legacy_methods.h"

// The output: exactly `size` bytes, handed to the sink a window's worth at a time. The window
// keeps what was written for back-references; before the first byte it holds zeros, which is
// what a reference reaching before the start of the output must read.
class OutputWindow {
public:
    static constexpr std::size_t WindowSize = 64 * 1024; // a power of two above every distance

    OutputWindow(std::uint64_t size, const ByteSink& sink)
        : window_(WindowSize, std::uint8_t{0}), remaining_(size), sink_(sink)
    {
    }

    bool Full() const { return remaining_ == 0; }

    void Put(std::uint8_t byte)
    {
        if (remaining_ == 0) return;
        window_[position_] = byte;
        position_ = (position_ + 1) & (WindowSize - 1);
        --remaining_;
        if (position_ == 0) Flush();
    }

    // Copies `length` bytes from `distance` (1..WindowSize) bytes back, stopping at the
    // declared size.
    void Copy(std::size_t distance, std::uint64_t length);

    // Bytes past the declared size are dropped, as by the Put of one byte and by Copy.
    void Put(const std::uint8_t* bytes, std::size_t count);

    // Hands over what is left; the stream must have made every declared byte.
    void Finish();

private:
    void Flush();

    std::vector<std::uint8_t> window_;
    std::size_t position_ = 0; // where the next byte goes
    std::size_t flushed_ = 0;  // window_[flushed_, position_) is not yet with the sink
    std::uint64_t remaining_;
    const ByteSink& sink_;
};
