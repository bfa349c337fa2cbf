// tools/zip/unreduce.cpp: the decoder of the reduce methods (2 to 5): bytes coded against the
// follower set of the byte before, among which DLE (144) starts a length and distance.
#include <array>

#include "tools/zip/legacy_methods.h"
#include "tools/zip/lsb_bit_reader.h"
#include "tools/zip/output_window.h"

namespace {

constexpr int ReduceMaxFollowers = 32;
constexpr std::uint8_t ReduceDle = 144;

struct FollowerSet {
    int count = 0;
    int index_bits = 0;
    std::array<std::uint8_t, ReduceMaxFollowers> bytes{};
};

// Bits of an index into a set of `count` bytes: enough for count - 1, and never fewer than one,
// which PKZIP spends even on a set of one.
int IndexBitsFor(int count)
{
    int bits = 1;
    while ((1 << bits) < count)
        ++bits;
    return bits;
}

} // namespace

void Unreduce(std::span<const std::uint8_t> compressed, std::uint64_t uncompressed_size, int factor,
              const ByteSink& sink)
{
    if (factor < 1 || factor > 4) throw LegacyMethodError("reduce factor must be 1 to 4");
    if (uncompressed_size == 0) return;
    LsbBitReader bits(compressed);
    std::array<FollowerSet, 256> followers{};
    for (int last = 255; last >= 0; --last) {
        FollowerSet& set = followers[static_cast<std::size_t>(last)];
        set.count = static_cast<int>(bits.Take(6));
        if (set.count > ReduceMaxFollowers)
            throw LegacyMethodError("reduced data has a follower set of more than 32 bytes");
        set.index_bits = IndexBitsFor(set.count);
        for (int i = 0; i < set.count; ++i)
            set.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits.Take(8));
    }

    std::uint8_t last_byte = 0;
    auto next_byte = [&] {
        const FollowerSet& set = followers[last_byte];
        if (set.count == 0 || bits.Take(1) != 0) {
            last_byte = static_cast<std::uint8_t>(bits.Take(8));
        } else {
            const std::uint32_t index = bits.Take(set.index_bits);
            if (index >= static_cast<std::uint32_t>(set.count))
                throw LegacyMethodError("reduced data points past a follower set");
            last_byte = set.bytes[index];
        }
        return last_byte;
    };

    const int length_bits = 8 - factor;
    const std::uint8_t length_mask = static_cast<std::uint8_t>((1 << length_bits) - 1);
    OutputWindow output(uncompressed_size, sink);
    while (!output.Full()) {
        const std::uint8_t byte = next_byte();
        if (byte != ReduceDle) {
            output.Put(byte);
            continue;
        }
        const std::uint8_t lead = next_byte();
        if (lead == 0) {
            output.Put(ReduceDle);
            continue;
        }
        std::uint64_t length = lead & length_mask;
        if (length == length_mask) length += next_byte();
        const std::size_t distance =
            std::size_t{static_cast<std::uint8_t>(lead >> length_bits)} * 256 + next_byte() + 1;
        output.Copy(distance, length + 3);
    }
    output.Finish();
}
