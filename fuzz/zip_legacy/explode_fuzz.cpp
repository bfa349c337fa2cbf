// fuzz/zip_legacy/explode_fuzz.cpp: arbitrary bytes as an imploded member, either window size,
// two or three trees.
#include "fuzz/zip_legacy/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzMember member = SplitFuzzInput(data, size);
    const auto flags = static_cast<std::uint16_t>(member.settings & 0x06);
    CheckDecoder(member, [&](const ByteSink& sink) {
        Explode(member.compressed, member.declared, flags, sink);
    });
    return 0;
}
