// tools/zip/compression_methods.h: the compression methods by number: their names, and which
// ones this tool decodes.
#pragma once

#include <cstdint>
#include <string>

// "Stored", "Deflated", "Shrunk", ...; a number for methods without a name.
std::string MethodName(std::int32_t method);

// Whether this tool can decode the method (libzip's methods as built, and the DOS-era ones).
bool MethodSupported(std::int32_t method);

// Shrink, reduce and implode, which this tool decodes itself rather than through libzip.
bool IsLegacyMethod(std::int32_t method);
