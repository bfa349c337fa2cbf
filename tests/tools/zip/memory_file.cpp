// tests/tools/zip/memory_file.cpp: archive bytes in an anonymous file.
#include "tests/tools/zip/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

UniqueFd MemoryFile(const std::string& bytes)
{
    UniqueFd file(memfd_create("archive", MFD_CLOEXEC));
    if (!file.IsOpen()) throw std::runtime_error("memfd_create failed");
    if (write(file.Get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("short write to the memory file");
    }
    return file;
}
