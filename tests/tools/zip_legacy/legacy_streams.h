// tests/tools/zip_legacy/legacy_streams.h: writing small shrunk, reduced and imploded streams
// bit by bit, and collecting what a decoder makes of them.
#pragma once

#include "tools/zip/legacy_methods.h"

#include <cstdint>
#include <functional>
#include <vector>

// Packs values least significant bit first, as all three methods read them.
class LsbBitWriter {
public:
    LsbBitWriter& Bits(std::uint32_t value, int count)
    {
        for (int bit = 0; bit < count; ++bit)
            Bit((value >> bit) & 1U);
        return *this;
    }

    // A Shannon-Fano code of `length` bits, sent from its top bit down.
    LsbBitWriter& Code(std::uint32_t code, int length)
    {
        for (int bit = length - 1; bit >= 0; --bit)
            Bit((code >> bit) & 1U);
        return *this;
    }

    LsbBitWriter& Byte(std::uint8_t value) { return Bits(value, 8); }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    void Bit(std::uint32_t bit)
    {
        if (used_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (bit << (used_ % 8)));
        ++used_;
    }

    std::vector<std::uint8_t> bytes_;
    unsigned used_ = 0;
};

// Runs `decode` with a sink that gathers every byte, checking that no piece is empty.
inline std::vector<std::uint8_t> Decoded(const std::function<void(const ByteSink&)>& decode)
{
    std::vector<std::uint8_t> bytes;
    decode([&](const std::uint8_t* piece, std::size_t count) {
        if (count == 0) throw std::logic_error("the decoder handed over an empty piece");
        bytes.insert(bytes.end(), piece, piece + count);
    });
    return bytes;
}

inline std::vector<std::uint8_t> BytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}
