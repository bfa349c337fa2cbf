// tools/zip/legacy_methods.h: decoders for the DOS-era compression methods: shrink (1), reduce
// with factors 1 to 4 (2..5) and implode (6). Each reads one member's compressed bytes and hands
// exactly uncompressed_size bytes to sink, in pieces; bad or short data ends with
// LegacyMethodError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>

struct LegacyMethodError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using ByteSink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

void Unshrink(std::span<const std::uint8_t> compressed, std::uint64_t uncompressed_size,
              const ByteSink& sink);
// factor 1..4 (methods 2..5)
void Unreduce(std::span<const std::uint8_t> compressed, std::uint64_t uncompressed_size, int factor,
              const ByteSink& sink);
// general_purpose_flags bit 1: 8K dictionary (else 4K); bit 2: three Shannon-Fano trees (else two)
void Explode(std::span<const std::uint8_t> compressed, std::uint64_t uncompressed_size,
             std::uint16_t general_purpose_flags, const ByteSink& sink);

// "Shrunk", "Reduced1".."Reduced4", "Imploded"; nullptr for other methods.
const char* LegacyMethodName(int method);
