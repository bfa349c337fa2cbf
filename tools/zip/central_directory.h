// tools/zip/central_directory.h: an archive's central directory, read with pread: each member's
// name, kind, sizes, CRC-32, method, date and flags, and where its local header lies (for the
// reading of its data and the check that no two members share their bytes).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct CentralEntry {
    std::string raw_name;     // the name's bytes as stored
    std::string unicode_path; // a UTF-8 name from the extra field that names raw_name, if any
    std::uint8_t made_by_system = 0; // the high byte of "version made by"
    std::uint16_t general_purpose_flags = 0;
    std::uint16_t method = 0; // for AES-encrypted members, the method beneath
    bool aes_encrypted = false;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t external_attributes = 0;
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t local_header_offset = 0;
};

struct CentralDirectory {
    std::vector<CentralEntry> entries; // in the directory's order, which is libzip's index order
    std::uint64_t offset = 0;          // where the directory begins: no member data lies beyond
};

// The entry's name as the listing shows it: the extra field's UTF-8 name when it has one, else
// the stored bytes, read as code page 437 unless they already are ASCII or UTF-8 (a NUL shows as a
// blank).
std::string MemberName(const CentralEntry& entry);

// Why no directory was read.
enum class DirectoryProblem {
    None,
    NoEndRecord,  // nothing in the file's tail looks like an end record: not a ZIP archive
    MultiDisk,    // the end record speaks of other disks
    Inconsistent, // an end record was found, but no directory it describes reads
};

// Reads the central directory of the archive open on fd. An archive comment may hold something
// that looks like an end record, so each readable candidate, from the end of the file backwards,
// is offered to accept, and the first accepted is returned; nullopt when none is, with the reason
// in *problem when given.
std::optional<CentralDirectory>
ReadCentralDirectory(int fd, std::uint64_t file_size,
                     const std::function<bool(const CentralDirectory&)>& accept,
                     DirectoryProblem* problem = nullptr);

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

// Where member `index`'s data begins, after its local header; nullopt when the header cannot be
// read. CheckPlacement has judged it first.
std::optional<std::uint64_t> DataOffset(int fd, const CentralDirectory& directory,
                                        std::size_t index);

// Exactly count bytes from offset; false when the file ends first or cannot be read.
bool ReadExactly(int fd, std::uint64_t offset, std::uint8_t* bytes, std::size_t count);
