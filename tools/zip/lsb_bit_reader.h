// tools/zip/lsb_bit_reader.h: the DOS-era decoders' input, a member's compressed bytes read bit
// by bit, least significant first.
#pragma once

#include <cstdint>
#include <span>

#include "tools/zip/legacy_methods.h"

// Reads a member's bits least significant first. Past the end of the data it supplies zeros to
// look ahead with, but taking any of them is a truncated stream.
class LsbBitReader {
public:
    explicit LsbBitReader(std::span<const std::uint8_t> data)
        : next_(data.data()), end_(data.data() + data.size())
    {
    }

    // The next `count` (0..32) bits without taking them.
    std::uint32_t Peek(int count)
    {
        if (available_ < count) Refill();
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << count) - 1));
    }

    void Skip(int count)
    {
        if (count > available_ - padding_) throw LegacyMethodError("compressed data ends too soon");
        buffer_ >>= count;
        available_ -= count;
    }

    std::uint32_t Take(int count)
    {
        const std::uint32_t bits = Peek(count);
        Skip(count);
        return bits;
    }

private:
    void Refill()
    {
        while (available_ <= 56) {
            if (next_ != end_) {
                buffer_ |= std::uint64_t{*next_++} << available_;
            } else {
                padding_ += 8;
            }
            available_ += 8;
        }
    }

    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::uint64_t buffer_ = 0;
    int available_ = 0; // bits in buffer_, counting the zero padding
    int padding_ = 0;   // of those, bits past the end of the data (always the top ones)
};
