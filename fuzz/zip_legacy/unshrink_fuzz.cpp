// fuzz/zip_legacy/unshrink_fuzz.cpp: arbitrary bytes as a shrunk member.
#include "fuzz/zip_legacy/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzMember member = SplitFuzzInput(data, size);
    CheckDecoder(member,
                 [&](const ByteSink& sink) { Unshrink(member.compressed, member.declared, sink); });
    return 0;
}
