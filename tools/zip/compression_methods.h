// tools/zip/compression_methods.h: the compression methods by number: their names, and which
// ones this tool decodes.
#pragma once

#include <cstdint>
#include <string>

// The methods this tool decodes, by their numbers in the archive.
constexpr std::int32_t StoredMethod = 0;
constexpr std::int32_t ShrunkMethod = 1;
constexpr std::int32_t ImplodedMethod = 6;
constexpr std::int32_t DeflatedMethod = 8;
constexpr std::int32_t Bzip2Method = 12;

// "Stored", "Deflated", "Shrunk", ...; a number for methods without a name.
std::string MethodName(std::int32_t method);

// Whether this tool can decode the method: stored, deflate (through zlib), bzip2 (through
// libbz2) and the DOS-era ones.
bool MethodSupported(std::int32_t method);

// Shrink, reduce and implode, which this tool decodes itself.
bool IsLegacyMethod(std::int32_t method);
