// tests/tools/zip/memory_file.h: archive bytes as an open file without a name (memfd), to open
// an Archive on in the test's own process.
#pragma once

#include <string>

#include "system/unique_fd.h"

UniqueFd MemoryFile(const std::string& bytes);
