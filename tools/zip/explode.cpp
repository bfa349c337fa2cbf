// tools/zip/explode.cpp: the decoder of the implode method (6): a sliding window of 4K or 8K
// whose literals, lengths and distances are coded with Shannon-Fano trees.
#include <algorithm>
#include <optional>
#include <vector>

#include "tools/zip/legacy_methods.h"
#include "tools/zip/lsb_bit_reader.h"
#include "tools/zip/output_window.h"

namespace {

constexpr int ImplodeMaxCodeLength = 16;

// A Shannon-Fano tree as a lookup table indexed by the next bits of the stream. An entry holds
// the symbol in its low byte and the code length above it; zero marks bits no code starts with.
class ShannonFanoTree {
public:
    explicit ShannonFanoTree(std::span<const std::uint8_t> lengths)
    {
        const auto symbols = static_cast<int>(lengths.size());
        // Stable sort by length: equal lengths keep the order of their values.
        std::vector<int> sorted(lengths.size());
        for (int symbol = 0; symbol < symbols; ++symbol)
            sorted[Index(symbol)] = symbol;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](int a, int b) { return lengths[Index(a)] < lengths[Index(b)]; });

        // Codes are handed out from the longest down, each the sum of the code spaces of the
        // ones after it; more than the whole code space is a tree that cannot be.
        std::vector<std::uint32_t> codes(lengths.size());
        std::uint32_t code = 0;
        std::uint32_t increment = 0;
        int last_length = 0;
        for (int i = symbols - 1; i >= 0; --i) {
            code += increment;
            const int length = lengths[Index(sorted[Index(i)])];
            if (length != last_length) {
                last_length = length;
                increment = std::uint32_t{1} << (ImplodeMaxCodeLength - length);
            }
            codes[Index(sorted[Index(i)])] = code;
        }
        if (code + increment > (std::uint32_t{1} << ImplodeMaxCodeLength))
            throw LegacyMethodError("imploded data has an impossible Shannon-Fano tree");

        lookup_bits_ = *std::max_element(lengths.begin(), lengths.end());
        table_.assign(std::size_t{1} << lookup_bits_, 0);
        for (int symbol = 0; symbol < symbols; ++symbol) {
            const int length = lengths[Index(symbol)];
            // A code is sent from its top bit down, and the reader hands out bits from the
            // bottom of the byte up: the table is indexed by the code with its bits reversed.
            const std::uint32_t code_bits = codes[Index(symbol)] >> (ImplodeMaxCodeLength - length);
            std::uint32_t reversed = 0;
            for (int bit = 0; bit < length; ++bit)
                reversed |= ((code_bits >> bit) & 1U) << (length - 1 - bit);
            const auto entry = static_cast<std::uint16_t>(symbol | (length << 8));
            // A tree that does not fill its code space can hand one code's bits to another.
            for (std::uint32_t fill = reversed; fill < table_.size(); fill += 1U << length) {
                if (table_[fill] != 0)
                    throw LegacyMethodError("imploded data has overlapping Shannon-Fano codes");
                table_[fill] = entry;
            }
        }
    }

    int Decode(LsbBitReader& bits) const
    {
        const std::uint16_t entry = table_[bits.Peek(lookup_bits_)];
        if (entry == 0) throw LegacyMethodError("imploded data has a code its tree lacks");
        bits.Skip(entry >> 8);
        return entry & 0xFF;
    }

private:
    static std::size_t Index(int value) { return static_cast<std::size_t>(value); }

    int lookup_bits_ = 0;
    std::vector<std::uint16_t> table_;
};

// Reads one tree's bit lengths, given as a byte count less one, then bytes holding a run
// length less one (high half) and a bit length less one (low half).
ShannonFanoTree ReadTree(std::span<const std::uint8_t> compressed, std::size_t& offset,
                         std::size_t symbols)
{
    if (offset >= compressed.size()) throw LegacyMethodError("compressed data ends too soon");
    const std::size_t bytes = std::size_t{compressed[offset++]} + 1;
    if (bytes > compressed.size() - offset)
        throw LegacyMethodError("compressed data ends too soon");
    std::vector<std::uint8_t> lengths;
    lengths.reserve(symbols);
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint8_t pair = compressed[offset++];
        const std::size_t run = static_cast<std::size_t>(pair >> 4) + 1;
        if (run > symbols - lengths.size())
            throw LegacyMethodError("imploded data has a tree with too many codes");
        lengths.insert(lengths.end(), run, static_cast<std::uint8_t>((pair & 0x0F) + 1));
    }
    if (lengths.size() != symbols)
        throw LegacyMethodError("imploded data has a tree with too few codes");
    return ShannonFanoTree(lengths);
}

} // namespace

void Explode(std::span<const std::uint8_t> compressed, std::uint64_t uncompressed_size,
             std::uint16_t general_purpose_flags, const ByteSink& sink)
{
    if (uncompressed_size == 0) return;
    const bool large_window = (general_purpose_flags & 0x02) != 0;
    const bool literal_tree = (general_purpose_flags & 0x04) != 0;
    std::size_t offset = 0;
    std::optional<ShannonFanoTree> literals;
    if (literal_tree) literals = ReadTree(compressed, offset, 256);
    const ShannonFanoTree lengths = ReadTree(compressed, offset, 64);
    const ShannonFanoTree distances = ReadTree(compressed, offset, 64);

    const int low_distance_bits = large_window ? 7 : 6;
    const int minimum_match = literal_tree ? 3 : 2;
    LsbBitReader bits(compressed.subspan(offset));
    OutputWindow output(uncompressed_size, sink);
    while (!output.Full()) {
        if (bits.Take(1) != 0) {
            output.Put(static_cast<std::uint8_t>(literal_tree ? literals->Decode(bits)
                                                              : static_cast<int>(bits.Take(8))));
            continue;
        }
        const std::uint32_t low = bits.Take(low_distance_bits);
        const auto high = static_cast<std::uint32_t>(distances.Decode(bits));
        const std::size_t distance = ((high << low_distance_bits) | low) + 1;
        std::uint64_t length = static_cast<std::uint64_t>(lengths.Decode(bits) + minimum_match);
        if (length == static_cast<std::uint64_t>(63 + minimum_match)) length += bits.Take(8);
        output.Copy(distance, length);
    }
    output.Finish();
}
