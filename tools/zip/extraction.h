// tools/zip/extraction.h: one member written into a directory as a regular file of its alias.
#pragma once

#include <cstdint>

#include "system/posix_file_system.h"
#include "tools/zip/archive.h"

// Writes the member into the directory of files as a new regular file named by its alias: through a
// temporary file that takes the name only when the whole member has passed its checks (size
// cap, length, CRC-32), so that on any failure nothing is left. Never replaces or writes
// through an existing entry whose alias or real name is the member's alias. Throws ToolError.
void ExtractMember(const Archive& archive, const Member& member, PosixFileSystem& files,
                   std::uint64_t max_size);
