// tools/zip/legacy_methods.cpp: decoders for the DOS-era ZIP methods shrink, reduce and implode.
#include "tools/zip/legacy_methods.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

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
    void Copy(std::size_t distance, std::uint64_t length)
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

    // Bytes past the declared size are dropped, as by the Put of one byte and by Copy.
    void Put(const std::uint8_t* bytes, std::size_t count)
    {
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining_));
        for (std::size_t i = 0; i < count; ++i)
            Put(bytes[i]);
    }

    // Hands over what is left; the stream must have made every declared byte.
    void Finish()
    {
        if (remaining_ != 0) throw LegacyMethodError("compressed data ends too soon");
        if (position_ != flushed_) sink_(window_.data() + flushed_, position_ - flushed_);
        flushed_ = position_;
    }

private:
    void Flush()
    {
        sink_(window_.data() + flushed_, WindowSize - flushed_);
        flushed_ = 0;
    }

    std::vector<std::uint8_t> window_;
    std::size_t position_ = 0; // where the next byte goes
    std::size_t flushed_ = 0;  // window_[flushed_, position_) is not yet with the sink
    std::uint64_t remaining_;
    const ByteSink& sink_;
};

// ---- Shrink: LZW with codes of 9 to 13 bits, grown and partly cleared on the encoder's word.

constexpr int ShrinkFirstCodeSize = 9;
constexpr int ShrinkLastCodeSize = 13;
constexpr int ShrinkCodes = 1 << ShrinkLastCodeSize;
constexpr int ShrinkControlCode = 256;
constexpr int ShrinkFirstFreeCode = 257;
constexpr int ShrinkNoCode = -1;

class ShrinkTable {
public:
    ShrinkTable()
    {
        for (int code = 0; code < 256; ++code) {
            parent_[Index(code)] = ShrinkNoCode;
            last_byte_[Index(code)] = static_cast<std::uint8_t>(code);
            in_use_[Index(code)] = true;
        }
    }

    bool InUse(int code) const { return in_use_[Index(code)]; }
    int NextFree() const { return next_free_; }

    // Writes the bytes of `code` backwards from `end` and returns where they begin; a chain
    // longer than the table can hold means the links loop.
    std::uint8_t* Spell(int code, std::uint8_t* begin, std::uint8_t* end) const
    {
        std::uint8_t* at = end;
        while (code != ShrinkNoCode) {
            if (at == begin) throw LegacyMethodError("shrunk data has a looping code");
            *--at = last_byte_[Index(code)];
            code = parent_[Index(code)];
        }
        return at;
    }

    // The code for `parent`'s bytes followed by `byte`, in the lowest free slot if any is left.
    void Add(int parent, std::uint8_t byte)
    {
        if (next_free_ >= ShrinkCodes) return;
        parent_[Index(next_free_)] = static_cast<std::int16_t>(parent);
        last_byte_[Index(next_free_)] = byte;
        in_use_[Index(next_free_)] = true;
        AdvanceNextFree();
    }

    // Frees every code that no other code in use extends.
    void ClearLeaves()
    {
        std::array<bool, ShrinkCodes> extended{};
        for (int code = ShrinkFirstFreeCode; code < ShrinkCodes; ++code) {
            if (in_use_[Index(code)] && parent_[Index(code)] != ShrinkNoCode)
                extended[Index(parent_[Index(code)])] = true;
        }
        for (int code = ShrinkFirstFreeCode; code < ShrinkCodes; ++code) {
            if (!extended[Index(code)]) in_use_[Index(code)] = false;
        }
        next_free_ = ShrinkFirstFreeCode - 1;
        AdvanceNextFree();
    }

private:
    static std::size_t Index(int code) { return static_cast<std::size_t>(code); }

    void AdvanceNextFree()
    {
        do {
            ++next_free_;
        } while (next_free_ < ShrinkCodes && in_use_[Index(next_free_)]);
    }

    std::array<std::int16_t, ShrinkCodes> parent_{};
    std::array<std::uint8_t, ShrinkCodes> last_byte_{};
    std::array<bool, ShrinkCodes> in_use_{};
    int next_free_ = ShrinkFirstFreeCode;
};

// ---- Reduce: bytes coded against the follower set of the byte before, then expanded by a
// small state machine in which DLE (144) starts a length and distance.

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

// ---- Implode: a sliding window of 4K or 8K whose literals, lengths and distances are coded
// with Shannon-Fano trees sent at the start as run-length coded bit lengths.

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

void Unshrink(std::span<const std::uint8_t> compressed, std::uint64_t uncompressed_size,
              const ByteSink& sink)
{
    if (uncompressed_size == 0) return; // an empty member needs no data at all
    LsbBitReader bits(compressed);
    OutputWindow output(uncompressed_size, sink);
    ShrinkTable table;
    std::array<std::uint8_t, ShrinkCodes> spelling{};
    int code_size = ShrinkFirstCodeSize;
    int previous = ShrinkNoCode;
    while (!output.Full()) {
        const auto code = static_cast<int>(bits.Take(code_size));
        if (code == ShrinkControlCode) {
            switch (bits.Take(code_size)) {
            case 1:
                if (++code_size > ShrinkLastCodeSize)
                    throw LegacyMethodError("shrunk data grows its codes past 13 bits");
                break;
            case 2: table.ClearLeaves(); break;
            default: throw LegacyMethodError("shrunk data has an unknown control code");
            }
            continue;
        }
        std::uint8_t* const end = spelling.data() + spelling.size();
        std::uint8_t* begin = nullptr;
        if (table.InUse(code)) {
            begin = table.Spell(code, spelling.data(), end);
            if (previous != ShrinkNoCode) table.Add(previous, *begin);
        } else if (code == table.NextFree() && previous != ShrinkNoCode) {
            // The code the encoder made from the previous one and its own first byte.
            const std::uint8_t* first = table.Spell(previous, spelling.data(), end);
            table.Add(previous, *first);
            begin = table.Spell(code, spelling.data(), end);
        } else {
            throw LegacyMethodError("shrunk data uses a code not yet made");
        }
        output.Put(begin, static_cast<std::size_t>(end - begin));
        previous = code;
    }
    output.Finish();
}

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
