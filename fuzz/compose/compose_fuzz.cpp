// fuzz/compose/compose_fuzz.cpp: any text as a score: either a ScoreError or a song whose
// header and event stream end where they should, and variations of it that encode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/compose/compose.h"
#include "tools/compose/variations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const Score score = ParseScore(text, "fuzz");
        const std::vector<std::uint8_t> song = EncodeCmf(score);
        const std::size_t end = song.size();
        if (end < CmfHeader::Size + 3 || song[0] != 'C' || song[end - 3] != 0xFF ||
            song[end - 2] != 0x2F || song[end - 1] != 0x00) {
            std::abort();
        }
        for (const Score& variation : MakeVariations(score, 2))
            EncodeCmf(variation);
    } catch (const ScoreError&) {
    }
    return 0;
}
