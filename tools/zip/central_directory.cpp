// tools/zip/central_directory.cpp: the central directory's entries, read by offset.
#include "tools/zip/central_directory.h"

#include "common/cp437.h"
#include "system/interrupted_calls.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace {

// Finds the central directory by scanning the file's tail backwards for end records, then parses
// the whole directory from one block in memory into CentralEntry values. ReadCentralDirectory
// drives this: a candidate's bounds come from its end record or, when present, the Zip64 one, and
// a directory that parses is offered to the caller. CheckPlacement and DataOffset work on the
// resulting directory and go back to the file for a member's local header. No state is kept
// between calls, and file access goes through ReadExactly.
constexpr std::uint32_t EndRecordSignature = 0x06054b50;
constexpr std::uint32_t Zip64EndRecordSignature = 0x06064b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t CentralEntrySignature = 0x02014b50;
constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr std::size_t EndRecordSize = 22;
constexpr std::size_t Zip64LocatorSize = 20;
constexpr std::size_t Zip64EndRecordSize = 56;
constexpr std::size_t CentralEntrySize = 46;
constexpr std::size_t LocalHeaderSize = 30;
constexpr std::size_t MaxCommentSize = 0xffff;
constexpr std::size_t ShortTailSize = 1024;
// Each candidate costs a reading of its directory; a comment full of false end records must not
// make that unbounded.
constexpr int MaxCandidates = 16;
constexpr std::uint16_t Zip64ExtraId = 0x0001;
constexpr std::uint16_t UnicodePathExtraId = 0x7075;
constexpr std::uint16_t AesExtraId = 0x9901;
// Just long enough to reach the two bytes at offset 5, where the block keeps the method beneath
// the encryption.
constexpr std::size_t AesExtraSize = 7;
constexpr std::uint16_t AesMethod = 99;
constexpr std::uint16_t Utf8NameFlag = 0x0800;
constexpr std::uint32_t Escaped32 = 0xffffffff;

using Bytes = std::span<const std::uint8_t>;

// Little-endian whatever the host's byte order. Neither this nor the wider readers built on it
// check bounds, so the caller must have made sure that the bytes exist.
std::uint16_t Read16(Bytes bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Read32(Bytes bytes, std::size_t at)
{
    // The upper half is widened before the shift: a 16-bit value would be promoted to int, and a
    // set top bit would be shifted out of its range. The bytes 50 4B 01 02 give 0x02014b50, a
    // directory entry's signature.
    return static_cast<std::uint32_t>(Read16(bytes, at)) |
           (static_cast<std::uint32_t>(Read16(bytes, at + 2)) << 16);
}

std::uint64_t Read64(Bytes bytes, std::size_t at)
{
    return static_cast<std::uint64_t>(Read32(bytes, at)) |
           (static_cast<std::uint64_t>(Read32(bytes, at + 4)) << 32);
}

// Bytes read from the file, not cleared first.
class Block {
public:
    explicit Block(std::size_t size)
        : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(size)), size_(size)
    {
    }
    std::uint8_t* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }
    // The span does not own the bytes, so the Block must outlive every span taken from it.
    operator Bytes() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_;
};

// Exactly count bytes from offset, or nullopt.
std::optional<Block> ReadAt(int fd, std::uint64_t offset, std::size_t count)
{
    Block bytes(count);
    // A partly filled block is dropped here, so callers do not see the bytes that were left
    // uncleared.
    if (!ReadExactly(fd, offset, bytes.data(), count)) return std::nullopt;
    return bytes;
}

// Where the central directory lies and how many entries it has, as one end record tells.
struct DirectoryBounds {
    std::uint64_t entry_count = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    bool other_disks = false; // the Zip64 end record speaks of other disks
};

// The Zip64 end record, when a locator stands right before the end record at end_at.
std::optional<DirectoryBounds> ReadZip64Bounds(int fd, std::uint64_t end_at)
{
    // Without this the subtraction below would wrap for an end record that begins in the file's
    // first 20 bytes.
    if (end_at < Zip64LocatorSize) return std::nullopt;
    const auto locator = ReadAt(fd, end_at - Zip64LocatorSize, Zip64LocatorSize);
    if (!locator || Read32(*locator, 0) != Zip64LocatorSignature) return std::nullopt;
    const std::uint64_t record_at = Read64(*locator, 8);
    // The record has to start no later than its locator; an offset pointing further on is treated
    // as if there were no Zip64 record, and the caller falls back to the plain end record.
    if (record_at > end_at - Zip64LocatorSize) return std::nullopt;
    const auto record = ReadAt(fd, record_at, Zip64EndRecordSize);
    if (!record || Read32(*record, 0) != Zip64EndRecordSignature) return std::nullopt;
    DirectoryBounds bounds{Read64(*record, 32), Read64(*record, 40), Read64(*record, 48)};
    // Both disk numbers must be 0, and the count of entries on this disk must equal the total.
    bounds.other_disks = Read32(*record, 16) != 0 || Read32(*record, 20) != 0 ||
                         Read64(*record, 24) != bounds.entry_count;
    return bounds;
}

// Whether bytes are UTF-8 throughout (no NUL, no control byte but CR, LF and tab).
bool IsUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto lead = static_cast<std::uint8_t>(bytes[at]);
        if ((lead > 31 && lead < 128) || lead == '\r' || lead == '\n' || lead == '\t') continue;
        std::size_t following = 0;
        // The lead byte's top bits tell how many continuation bytes follow: E2 masked with F0 is
        // E0, so E2 82 AC is a lead and two more. A stray continuation byte such as 82 matches no
        // pattern and fails.
        if ((lead & 0xe0) == 0xc0) {
            following = 1;
        } else if ((lead & 0xf0) == 0xe0) {
            following = 2;
        } else if ((lead & 0xf8) == 0xf0) {
            following = 3;
        } else {
            return false;
        }
        // A sequence cut off by the end fails before its missing bytes are read: with C3 as the
        // last byte, at + 1 equals the size.
        if (at + following >= bytes.size()) return false;
        for (std::size_t next = 1; next <= following; ++next) {
            if ((static_cast<std::uint8_t>(bytes[at + next]) & 0xc0) != 0x80) return false;
        }
        // Skips the continuation bytes only; the loop's own increment steps over the lead.
        at += following;
    }
    return true;
}

// The extra field's block of the given id, if there is one.
std::optional<Bytes> FindExtra(Bytes extra, std::uint16_t wanted)
{
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = Read16(extra, at);
        const std::size_t length = Read16(extra, at + 2);
        at += 4;
        // A block claiming more bytes than are left ends the search, so the returned span lies
        // wholly within the extra field. If an id occurs twice, the first block is the one
        // returned.
        if (at + length > extra.size()) return std::nullopt;
        if (id == wanted) return extra.subspan(at, length);
        at += length;
    }
    return std::nullopt;
}

// The name and method facts of the extra field: a UTF-8 path that belongs to the stored name, and
// the method beneath AES encryption. False when they contradict the entry.
bool ApplyNameAndMethodExtras(Bytes extra, CentralEntry& entry)
{
    // A name flagged as UTF-8 that is not makes the entry contradictory, and ParseDirectory then
    // gives up the whole directory. MemberName can therefore return flagged names from a parsed
    // directory unchanged.
    if ((entry.general_purpose_flags & Utf8NameFlag) != 0 && !IsUtf8(entry.raw_name)) return false;
    if (const auto path = FindExtra(extra, UnicodePathExtraId)) {
        // The block holds a version byte, which must be 1, then a 4-byte CRC-32 of the stored
        // name, then the path from byte 5 on.
        if (path->size() >= 5 && (*path)[0] == 1) {
            const auto* raw = reinterpret_cast<const Bytef*>(entry.raw_name.data());
            // The path counts only while the checksum matches the stored name. A tool that renames
            // the entry but leaves the extra field alone would otherwise have the old name shown.
            if (crc32_z(crc32_z(0, nullptr, 0), raw, entry.raw_name.size()) == Read32(*path, 1)) {
                entry.unicode_path.assign(reinterpret_cast<const char*>(path->data() + 5),
                                          path->size() - 5);
                if (!IsUtf8(entry.unicode_path)) entry.unicode_path.clear(); // not used then
            }
        }
    }
    // The method number 99 says only that the data is AES-encrypted; the real one is in the extra
    // block, without which the entry cannot be interpreted. The flag keeps the fact that 99
    // recorded, as the method is overwritten.
    if (entry.method == AesMethod) {
        const auto aes = FindExtra(extra, AesExtraId);
        if (!aes || aes->size() < AesExtraSize) return false;
        entry.method = Read16(*aes, 5);
        entry.aes_encrypted = true;
    }
    return true;
}

// The Zip64 extra field's values for the fields the fixed part escapes with FFFFFFFFh.
bool ApplyZip64Extra(Bytes extra, bool size_escaped, bool compressed_escaped, bool offset_escaped,
                     CentralEntry& entry)
{
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = Read16(extra, at);
        const std::size_t length = Read16(extra, at + 2);
        at += 4;
        if (at + length > extra.size()) return false;
        if (id == Zip64ExtraId) {
            std::size_t field = at;
            const std::size_t end = at + length;
            // Takes the next 8 bytes of this block, or fails when the block is too short, even if
            // more of the extra field follows it.
            auto take = [&](std::uint64_t& value) {
                if (field + 8 > end) return false;
                value = Read64(extra, field);
                field += 8;
                return true;
            };
            // The block holds values only for the escaped fields, in this fixed order, so the
            // order of these calls matters. If only the offset is escaped, the first 8 bytes are
            // the offset; if both sizes are escaped as well, it is found 16 bytes in.
            if (size_escaped && !take(entry.size)) return false;
            if (compressed_escaped && !take(entry.compressed_size)) return false;
            if (offset_escaped && !take(entry.local_header_offset)) return false;
            return true;
        }
        at += length;
    }
    // With no Zip64 block the entry is acceptable only if nothing was escaped, since FFFFFFFFh
    // would otherwise be taken for a real size or offset.
    return !size_escaped && !compressed_escaped && !offset_escaped;
}

// Whether the extra field is a sequence of whole blocks (up to three zero bytes of padding may
// follow, as aligning tools leave them).
bool IsWellFormedExtra(Bytes extra)
{
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        at += 4 + Read16(extra, at + 2);
        if (at > extra.size()) return false;
    }
    // At most three bytes are left here, too few for another block's id and length.
    return std::all_of(extra.begin() + static_cast<std::ptrdiff_t>(at), extra.end(),
                       [](std::uint8_t byte) { return byte == 0; });
}

// The bytes of a directory, a window at a time, from the file.
class DirectoryBytes {
public:
    DirectoryBytes(int fd, std::uint64_t offset, std::uint64_t size)
        : fd_(fd), next_read_(offset), end_(offset + size)
    {
    }

    // Makes the next count bytes readable through View; false when the directory ends before
    // them or the file cannot be read (ReadFailed() then tells).
    bool Have(std::size_t count)
    {
        if (filled_ - begin_ >= count) return true;
        if (count > Left()) return false;
        if (begin_ != 0) {
            std::memmove(window_.data(), window_.data() + begin_, filled_ - begin_);
            filled_ -= begin_;
            begin_ = 0;
        }
        if (count > window_.size()) window_.resize(std::max(count, 2 * window_.size()));
        const auto wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(window_.size() - filled_, end_ - next_read_));
        if (!ReadExactly(fd_, next_read_, window_.data() + filled_, wanted)) {
            read_failed_ = true;
            return false;
        }
        next_read_ += wanted;
        filled_ += wanted;
        return true;
    }
    Bytes View() const { return Bytes(window_).subspan(begin_, filled_ - begin_); }
    void Skip(std::size_t count) { begin_ += count; }
    // The bytes of the directory after the ones skipped.
    std::uint64_t Left() const { return end_ - next_read_ + (filled_ - begin_); }
    bool ReadFailed() const { return read_failed_; }

private:
    static constexpr std::size_t FirstWindow = 64 * 1024;

    int fd_;
    std::uint64_t next_read_; // where the window's end lies in the file
    std::uint64_t end_;
    std::vector<std::uint8_t> window_ = std::vector<std::uint8_t>(FirstWindow);
    std::size_t begin_ = 0, filled_ = 0;
    bool read_failed_ = false;
};

// Reads the directory's entries into entry, one after another, handing each to the visitor; on
// failure, problem tells whether the bytes do not look like a directory at all (NoEndRecord) or
// hold a damaged one (Inconsistent).
bool ParseDirectory(int fd, const DirectoryBounds& bounds, DirectoryVisitor& visitor,
                    DirectoryProblem& problem)
{
    DirectoryBytes bytes(fd, bounds.offset, bounds.size);
    CentralEntry entry;
    problem = DirectoryProblem::Inconsistent;
    for (std::uint64_t number = 0; number < bounds.entry_count; ++number) {
        if (bytes.Left() == 0) return false; // fewer entries than the end record says
        if (!bytes.Have(CentralEntrySize)) {
            if (!bytes.ReadFailed()) problem = DirectoryProblem::NoEndRecord;
            return false;
        }
        Bytes fixed = bytes.View();
        if (Read32(fixed, 0) != CentralEntrySignature) {
            problem = DirectoryProblem::NoEndRecord;
            return false;
        }
        const std::size_t name_length = Read16(fixed, 28);
        const std::size_t extra_length = Read16(fixed, 30);
        const std::size_t comment_length = Read16(fixed, 32);
        const std::size_t next = CentralEntrySize + name_length + extra_length + comment_length;
        if (!bytes.Have(next)) return false;
        const Bytes view = bytes.View();
        entry.made_by_system = view[5];
        entry.general_purpose_flags = Read16(view, 8);
        entry.method = Read16(view, 10);
        entry.aes_encrypted = false;
        entry.dos_time = Read16(view, 12);
        entry.dos_date = Read16(view, 14);
        entry.crc32 = Read32(view, 16);
        entry.external_attributes = Read32(view, 38);
        const std::uint32_t compressed_size = Read32(view, 20);
        const std::uint32_t uncompressed_size = Read32(view, 24);
        const std::uint32_t local_header_offset = Read32(view, 42);
        entry.raw_name.assign(reinterpret_cast<const char*>(view.data() + CentralEntrySize),
                              name_length);
        entry.unicode_path.clear();
        entry.size = uncompressed_size;
        entry.compressed_size = compressed_size;
        entry.local_header_offset = local_header_offset;
        const Bytes extra = view.subspan(CentralEntrySize + name_length, extra_length);
        if (!IsWellFormedExtra(extra) ||
            !ApplyZip64Extra(extra, uncompressed_size == Escaped32, compressed_size == Escaped32,
                             local_header_offset == Escaped32, entry) ||
            !ApplyNameAndMethodExtras(extra, entry)) {
            return false;
        }
        visitor.Entry(entry);
        bytes.Skip(next);
    }
    // Bytes left over in the directory that no entry claims.
    if (bytes.Left() != 0) return false;
    problem = DirectoryProblem::None;
    return true;
}

} // namespace

std::string MemberName(const CentralEntry& entry)
{
    if (!entry.unicode_path.empty()) return entry.unicode_path;
    if ((entry.general_purpose_flags & Utf8NameFlag) != 0) return entry.raw_name;
    if (IsUtf8(entry.raw_name)) return entry.raw_name;
    std::string name;
    name.reserve(entry.raw_name.size() * 2);
    // Each byte is converted by itself, as code page 437 has one character per byte. The name
    // reaches this point only if it has no usable UTF-8 path, no UTF-8 flag, and bytes that are
    // not UTF-8.
    for (const char character : entry.raw_name)
        name += Cp437ToUtf8(static_cast<std::uint8_t>(character));
    return name;
}

bool ReadExactly(int fd, std::uint64_t offset, std::uint8_t* bytes, std::size_t count)
{
    constexpr auto Farthest = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
    if (offset > Farthest || count > Farthest - offset) return false;
    return ReadAllAt(fd, bytes, count, static_cast<long long>(offset)).done == count;
}

std::optional<DirectoryPlace> ScanCentralDirectory(int fd, std::uint64_t file_size,
                                                   DirectoryVisitor& visitor,
                                                   DirectoryProblem* problem)
{
    DirectoryProblem ignored = DirectoryProblem::None;
    DirectoryProblem& found = problem != nullptr ? *problem : ignored;
    found = DirectoryProblem::NoEndRecord;
    if (file_size < EndRecordSize) return std::nullopt;
    // Most archives have no comment: a short tail is read first, the longest possible after.
    int candidates = 0;
    bool failed = false;
    std::uint64_t tried_from = file_size; // end records at or after this were offered already
    for (const std::uint64_t wanted : {ShortTailSize, EndRecordSize + MaxCommentSize}) {
        const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, wanted);
        const std::uint64_t tail_at = file_size - tail_size;
        const auto tail = ReadAt(fd, tail_at, static_cast<std::size_t>(tail_size));
        if (!tail) return std::nullopt;
        for (std::size_t at = tail->size() - EndRecordSize + 1; at-- > 0;) {
            const std::uint64_t end_at = tail_at + at;
            if (end_at >= tried_from || Read32(*tail, at) != EndRecordSignature) continue;
            if (++candidates > MaxCandidates) return std::nullopt;
            // Of the candidates that fail, the one nearest the end tells why.
            const auto fail = [&](DirectoryProblem why) {
                if (!failed) found = why;
                failed = true;
            };
            DirectoryBounds bounds{Read16(*tail, at + 10), Read32(*tail, at + 12),
                                   Read32(*tail, at + 16)};
            if (const auto zip64 = ReadZip64Bounds(fd, end_at)) {
                bounds = *zip64;
            } else if (Read32(*tail, at + 4) != 0) {
                bounds.other_disks = true; // this disk's number, or the directory's, is not 0
            } else if (Read16(*tail, at + 8) != bounds.entry_count) {
                fail(DirectoryProblem::NoEndRecord); // entries on this disk are not all of them
                continue;
            }
            if (bounds.other_disks) {
                fail(DirectoryProblem::MultiDisk);
                continue;
            }
            const std::uint64_t comment_size = Read16(*tail, at + 20);
            if (bounds.offset > end_at || bounds.size > end_at - bounds.offset ||
                comment_size > file_size - end_at - EndRecordSize) {
                fail(DirectoryProblem::Inconsistent);
                continue;
            }
            // An entry takes 46 bytes at least: a count past that is found out at its end.
            visitor.Start(std::min(bounds.entry_count, bounds.size / CentralEntrySize));
            DirectoryProblem parse_problem = DirectoryProblem::None;
            const bool parsed = ParseDirectory(fd, bounds, visitor, parse_problem);
            if (parsed && visitor.Accept()) {
                found = DirectoryProblem::None;
                return DirectoryPlace{bounds.offset, bounds.size, bounds.entry_count};
            }
            fail(parsed ? DirectoryProblem::Inconsistent : parse_problem);
        }
        if (tail_size == file_size) break;
        tried_from = tail_at;
    }
    return std::nullopt;
}

bool RescanCentralDirectory(int fd, const DirectoryPlace& place, DirectoryVisitor& visitor)
{
    DirectoryProblem problem = DirectoryProblem::None;
    visitor.Start(place.entry_count);
    return ParseDirectory(fd, {place.entry_count, place.size, place.offset}, visitor, problem);
}

std::optional<CentralDirectory>
ReadCentralDirectory(int fd, std::uint64_t file_size,
                     const std::function<bool(const CentralDirectory&)>& accept,
                     DirectoryProblem* problem)
{
    class Keeper final : public DirectoryVisitor {
    public:
        explicit Keeper(const std::function<bool(const CentralDirectory&)>& accept)
            : accept_(accept)
        {
        }
        void Start(std::uint64_t entry_count) override
        {
            directory.entries.clear();
            directory.entries.reserve(static_cast<std::size_t>(entry_count));
        }
        void Entry(const CentralEntry& entry) override { directory.entries.push_back(entry); }
        bool Accept() override { return accept_(directory); }
        CentralDirectory directory;

    private:
        const std::function<bool(const CentralDirectory&)>& accept_;
    };
    Keeper keeper(accept);
    const auto place = ScanCentralDirectory(fd, file_size, keeper, problem);
    if (!place) return std::nullopt;
    keeper.directory.offset = place->offset;
    return std::move(keeper.directory);
}

PlacementProblem CheckPlacement(int fd, std::uint64_t file_size, const MemberPlaces& places,
                                std::uint64_t header_at, std::uint64_t compressed_size)
{
    if (header_at > file_size || file_size - header_at < LocalHeaderSize) {
        return PlacementProblem::BeyondEnd;
    }
    const auto header = ReadAt(fd, header_at, LocalHeaderSize);
    if (!header) return PlacementProblem::BeyondEnd;
    if (Read32(*header, 0) != LocalHeaderSignature) return PlacementProblem::NoLocalHeader;
    const std::uint64_t data_at =
        header_at + LocalHeaderSize + Read16(*header, 26) + Read16(*header, 28);
    if (data_at > file_size || compressed_size > file_size - data_at) {
        return PlacementProblem::BeyondEnd;
    }
    const std::uint64_t data_end = data_at + compressed_size;

    // The next thing after this member's local header: another local header or the directory.
    const auto& offsets = places.header_offsets;
    const auto [same, after] = std::equal_range(offsets.begin(), offsets.end(), header_at);
    if (after - same > 1) return PlacementProblem::Overlaps; // another entry shares the header
    const std::uint64_t next = after == offsets.end() ? places.directory_offset
                                                      : std::min(*after, places.directory_offset);
    if (header_at >= places.directory_offset || data_end > next) return PlacementProblem::Overlaps;
    return PlacementProblem::None;
}

std::optional<std::uint64_t> DataOffset(int fd, std::uint64_t header_at)
{
    const auto header = ReadAt(fd, header_at, LocalHeaderSize);
    if (!header || Read32(*header, 0) != LocalHeaderSignature) return std::nullopt;
    return header_at + LocalHeaderSize + Read16(*header, 26) + Read16(*header, 28);
}
