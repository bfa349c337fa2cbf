// tools/zip/unshrink.cpp: the decoder of the shrink method (1): LZW with codes of 9 to 13 bits,
// grown and partly cleared on the encoder's word.
#include <array>

#include "tools/zip/legacy_methods.h"
#include "tools/zip/lsb_bit_reader.h"
#include "tools/zip/output_window.h"

namespace {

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
