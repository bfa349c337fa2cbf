// tools/zip/central_directory.h: an archive's central directory, read with pread a window at a
// time: each member's name, kind, sizes, CRC-32, method, date and flags, and where its local
// header lies (for the reading of its data and the check that no two members share their bytes).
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

// Where a central directory that read lies.
struct DirectoryPlace {
    std::uint64_t offset = 0; // where it begins: no member data lies beyond
    std::uint64_t size = 0;
    std::uint64_t entry_count = 0;
};

// What a reading of a central directory hands its entries to, one at a time, so that a
// directory of any size is read through a window of a few kilobytes.
class DirectoryVisitor {
public:
    virtual ~DirectoryVisitor() = default;
    // A candidate directory of entry_count entries begins: whatever came of an earlier one,
    // which did not read, is to be forgotten.
    virtual void Start(std::uint64_t entry_count) { static_cast<void>(entry_count); }
    // The next entry, in the directory's order; the object is reused for the one after.
    virtual void Entry(const CentralEntry& entry) = 0;
    // The candidate read whole: whether it is the directory wanted.
    virtual bool Accept() { return true; }
};

// Reads the central directory of the archive open on fd. An archive comment may hold something
// that looks like an end record, so each readable candidate, from the end of the file backwards,
// is read through, and the first the visitor accepts is the directory; nullopt when none is,
// with the reason in *problem when given.
std::optional<DirectoryPlace> ScanCentralDirectory(int fd, std::uint64_t file_size,
                                                   DirectoryVisitor& visitor,
                                                   DirectoryProblem* problem = nullptr);

// Reads the entries of a directory that ScanCentralDirectory found once more; false when it no
// longer reads whole.
bool RescanCentralDirectory(int fd, const DirectoryPlace& place, DirectoryVisitor& visitor);

// ScanCentralDirectory keeping every entry, and offering the whole directory to accept.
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

// What the check of one member's placement needs to know of all the others.
struct MemberPlaces {
    std::vector<std::uint64_t> header_offsets; // every entry's local header, sorted
    std::uint64_t directory_offset = 0;
};

// Checks where a member's bytes lie: its local header at header_at, then compressed_size bytes
// of data, all before the next member's local header and before the central directory, and no
// other entry pointing at the same header.
PlacementProblem CheckPlacement(int fd, std::uint64_t file_size, const MemberPlaces& places,
                                std::uint64_t header_at, std::uint64_t compressed_size);

// Where the data of the member whose local header is at header_at begins; nullopt when the
// header cannot be read. CheckPlacement has judged it first.
std::optional<std::uint64_t> DataOffset(int fd, std::uint64_t header_at);

// Exactly count bytes from offset; false when the file ends first or cannot be read.
bool ReadExactly(int fd, std::uint64_t offset, std::uint8_t* bytes, std::size_t count);
