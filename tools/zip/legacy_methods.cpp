// tools/zip/legacy_methods.cpp: decoders for shrink, reduce and implode.
#include "tools/zip/legacy_methods.h"

void Unshrink(std::span<const std::uint8_t>, std::uint64_t, const ByteSink&)
{
    throw LegacyMethodError("not yet");
}

void Unreduce(std::span<const std::uint8_t>, std::uint64_t, int, const ByteSink&)
{
    throw LegacyMethodError("not yet");
}

void Explode(std::span<const std::uint8_t>, std::uint64_t, std::uint16_t, const ByteSink&)
{
    throw LegacyMethodError("not yet");
}

const char* LegacyMethodName(int method)
{
    switch (method) {
    case 1: return "Shrunk";
    case 2: return "Reduced1";
    case 3: return "Reduced2";
    case 4: return "Reduced3";
    case 5: return "Reduced4";
    case 6: return "Imploded";
    default: return nullptr;
    }
}
