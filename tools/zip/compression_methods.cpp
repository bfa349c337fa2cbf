// tools/zip/compression_methods.cpp: the names of the compression methods, and which of them
// this tool decodes.
#include "tools/zip/compression_methods.h"

#include <zip.h>

#include "tools/zip/legacy_methods.h"

namespace {

struct NamedMethod {
    std::int32_t method;
    const char* name;
};
constexpr NamedMethod MethodNames[] = {
    {ZIP_CM_STORE, "Stored"},
    {ZIP_CM_DEFLATE, "Deflated"},
    {ZIP_CM_DEFLATE64, "Deflat64"},
    {ZIP_CM_PKWARE_IMPLODE, "DCL"},
    {ZIP_CM_BZIP2, "BZip2"},
    {ZIP_CM_LZMA, "LZMA"},
    {ZIP_CM_TERSE, "Terse"},
    {ZIP_CM_LZ77, "LZ77"},
    {ZIP_CM_LZMA2, "LZMA2"},
    {93, "Zstd"},
    {ZIP_CM_XZ, "XZ"},
    {ZIP_CM_JPEG, "JPEG"},
    {ZIP_CM_WAVPACK, "WavPack"},
    {ZIP_CM_PPMD, "PPMd"},
};

} // namespace

bool IsLegacyMethod(std::int32_t method)
{
    return method >= ZIP_CM_SHRINK && method <= ZIP_CM_IMPLODE;
}

std::string MethodName(std::int32_t method)
{
    if (const char* legacy = LegacyMethodName(method)) return legacy;
    for (const auto& named : MethodNames) {
        if (named.method == method) return named.name;
    }
    return "Method" + std::to_string(method);
}

bool MethodSupported(std::int32_t method)
{
    if (IsLegacyMethod(method)) return true;
    return zip_compression_method_supported(method, 0) != 0;
}
