// system/file_identity.h: what a file is, whatever its name.
#pragma once

#include <cstdint>

// The device and the inode number. While a file is held open its inode cannot be given to
// another file, so an identity held so is never mistaken.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
