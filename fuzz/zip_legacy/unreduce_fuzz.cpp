// fuzz/zip_legacy/unreduce_fuzz.cpp: arbitrary bytes as a reduced member of factor 1 to 4.
#include "fuzz/zip_legacy/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzMember member = SplitFuzzInput(data, size);
    const int factor = 1 + (member.settings & 3);
    CheckDecoder(member, [&](const ByteSink& sink) {
        Unreduce(member.compressed, member.declared, factor, sink);
    });
    return 0;
}
