// tools/zip/central_directory.h: the facts of the central directory that libzip keeps to itself:
// each member's general-purpose flags (the implode decoder's options) and where its local header
// lies (for the check that no two members share their bytes).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct CentralEntry {
    std::string raw_name; // the name's bytes as stored
    std::uint16_t general_purpose_flags = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t local_header_offset = 0;
};

struct CentralDirectory {
    std::vector<CentralEntry> entries; // in the directory's order, which is libzip's index order
    std::uint64_t offset = 0;          // where the directory begins: no member data lies beyond
};

// Reads the central directory of the archive open on fd. An archive comment may hold something
// that looks like an end record, so each readable candidate, from the end of the file backwards,
// is offered to accept, and the first accepted is returned; nullopt when none is.
std::optional<CentralDirectory>
ReadCentralDirectory(int fd, std::uint64_t file_size,
                     const std::function<bool(const CentralDirectory&)>& accept);

enum class PlacementProblem {
    None,
    BeyondEnd,     // the local header or the data lies past the end of the archive
    NoLocalHeader, // no local header signature where the central directory points
    Overlaps,      // the data runs into another member's local header or the directory
};

// Checks where member `index`'s bytes lie: its local header, then compressed_size bytes of data,
// all before the next member's local header and before the central directory.
PlacementProblem CheckPlacement(int fd, std::uint64_t file_size, const CentralDirectory& directory,
                                std::size_t index);
