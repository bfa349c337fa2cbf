// tools/zip/output_window.cpp: the DOS-era decoders' output window: back-references, and the
// bytes handed on to the sink.
#include "tools/zip/output_window.h"

#include <algorithm>

void OutputWindow::Copy(std::size_t distance, std::uint64_t length)
{
    length = std::min(length, remaining_);
    std::size_t from = (position_ - distance) & (WindowSize - 1);
    while (length > 0) {
        // Up to the end of the window for either side. A run no longer than the distance
        // reads none of its own output and can move at once; a shorter distance repeats.
        const std::size_t run =
            std::min<std::uint64_t>({length, WindowSize - position_, WindowSize - from});
        if (run <= distance) {
            std::copy_n(window_.begin() + static_cast<std::ptrdiff_t>(from), run,
                        window_.begin() + static_cast<std::ptrdiff_t>(position_));
        } else {
            for (std::size_t i = 0; i < run; ++i)
                window_[position_ + i] = window_[from + i];
        }
        length -= run;
        remaining_ -= run;
        from = (from + run) & (WindowSize - 1);
        position_ = (position_ + run) & (WindowSize - 1);
        if (position_ == 0) Flush();
    }
}

void OutputWindow::Put(const std::uint8_t* bytes, std::size_t count)
{
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining_));
    for (std::size_t i = 0; i < count; ++i)
        Put(bytes[i]);
}

void OutputWindow::Finish()
{
    if (remaining_ != 0) throw LegacyMethodError("compressed data ends too soon");
    if (position_ != flushed_) sink_(window_.data() + flushed_, position_ - flushed_);
    flushed_ = position_;
}

void OutputWindow::Flush()
{
    sink_(window_.data() + flushed_, WindowSize - flushed_);
    flushed_ = 0;
}
