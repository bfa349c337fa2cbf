// fuzz/zip_legacy/fuzz_input.h: splits a fuzz input into the member's declared size, one byte
// of settings and the compressed bytes, and checks what the decoder hands to its sink.
#pragma once

#include "tools/zip/legacy_methods.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

struct FuzzMember {
    std::uint8_t settings = 0;  // the reduce factor or the implode flags, as each target reads it
    std::uint64_t declared = 0; // at most 1 MiB, so each run stays short
    std::span<const std::uint8_t> compressed;
};

// Byte 0: settings; bytes 1..3: the declared size, low byte first; the rest: the member's data.
inline FuzzMember SplitFuzzInput(const std::uint8_t* data, std::size_t size)
{
    FuzzMember member;
    if (size < 4) return member;
    member.settings = data[0];
    member.declared = (data[1] | (data[2] << 8U) | (data[3] << 16U)) & 0xFFFFFU;
    member.compressed = std::span<const std::uint8_t>(data + 4, size - 4);
    return member;
}

// Runs one decoder: it may refuse the data, but it may never hand over more than the declared
// size, nor return having handed over less.
template <typename Decode> void CheckDecoder(const FuzzMember& member, Decode&& decode)
{
    std::uint64_t produced = 0;
    const ByteSink sink = [&](const std::uint8_t*, std::size_t count) {
        produced += count;
        if (produced > member.declared) std::abort();
    };
    try {
        decode(sink);
    } catch (const LegacyMethodError&) {
        return;
    }
    if (produced != member.declared) std::abort();
}
