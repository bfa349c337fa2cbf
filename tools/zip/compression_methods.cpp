// tools/zip/compression_methods.cpp: the names of the compression methods, and which of them
// this tool decodes.
#include "tools/zip/compression_methods.h"

#include "tools/zip/legacy_methods.h"

namespace {

// Gives compression methods their names and tells which can be decoded. The two are separate: LZMA
// has a name here, yet MethodSupported refuses it.
struct NamedMethod {
    std::int32_t method;
    const char* name;
};
constexpr NamedMethod MethodNames[] = {
    {StoredMethod, "Stored"},
    {DeflatedMethod, "Deflated"},
    {9, "Deflat64"},
    {10, "DCL"},
    {Bzip2Method, "BZip2"},
    {14, "LZMA"},
    {18, "Terse"},
    {19, "LZ77"},
    {33, "LZMA2"},
    {93, "Zstd"},
    {95, "XZ"},
    {96, "JPEG"},
    {97, "WavPack"},
    {98, "PPMd"},
};

} // namespace

bool IsLegacyMethod(std::int32_t method)
{
    // Relies on the methods from 1 to 6 being contiguous, all of them legacy ones.
    return method >= ShrunkMethod && method <= ImplodedMethod;
}

std::string MethodName(std::int32_t method)
{
    if (const char* legacy = LegacyMethodName(method)) return legacy;
    for (const auto& named : MethodNames) {
        if (named.method == method) return named.name;
    }
    // Reached when neither source knows the number, which then becomes part of the name, as in
    // "Method" followed by 200.
    return "Method" + std::to_string(method);
}

bool MethodSupported(std::int32_t method)
{
    return IsLegacyMethod(method) || method == StoredMethod || method == DeflatedMethod ||
           method == Bzip2Method;
}
