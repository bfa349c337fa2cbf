// common/cmf_layout.cpp: the variable-length numbers of a Creative Music File's music block.
#include "common/cmf_layout.h"

// Writes and reads numbers in groups of seven bits, highest group first, with the top bit set on
// each byte but the last. The value 200 becomes 0x81 0x48, and reading gives (1 << 7) | 0x48 = 200
// again.
void AppendVariableLength(std::vector<std::uint8_t>& bytes, std::uint64_t value)
{
    // Ten groups hold 70 bits, enough for any 64-bit value.
    std::uint8_t groups[10];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        bytes.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    bytes.push_back(groups[0]);
}

VariableLengthRead ReadVariableLength(std::span<const std::uint8_t> bytes, std::size_t at,
                                      std::size_t most_bytes)
{
    VariableLengthRead number;
    while (number.length < most_bytes) {
        // Checked before each byte, so input ending mid-number is never read past.
        if (at + number.length >= bytes.size()) {
            number.outcome = VariableLengthRead::Outcome::CutShort;
            return number;
        }
        const std::uint8_t byte = bytes[at + number.length++];
        number.value = (number.value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) return number;
    }
    number.outcome = VariableLengthRead::Outcome::TooLong;
    return number;
}
