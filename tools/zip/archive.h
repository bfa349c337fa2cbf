// tools/zip/archive.h: one ZIP archive opened for reading: its members with their aliases, and
// each member's bytes, checked, for extraction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/short_names.h"
#include "system/unique_fd.h"
#include "tools/zip/central_directory.h"

enum class MemberKind { RegularFile, Directory, SymbolicLink, Fifo, Device, Socket };

struct Member {
    std::string name;  // the stored path, which may hold anything
    std::string alias; // its 8.3 alias, unique within the archive
    MemberKind kind = MemberKind::RegularFile;
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    std::uint32_t crc32 = 0;
    std::int32_t method = 0;
    std::uint16_t flags = 0; // the general-purpose flags, which the imploding method reads
    bool encrypted = false;
    std::uint64_t header_offset = 0; // where its local header lies
    std::time_t modified = 0;        // the stored local date and time
};

// One line of a listing: what it shows of a member, in a few dozen bytes.
struct ListedMember {
    PackedAlias alias;
    std::uint16_t method = 0;
    std::uint16_t dos_date = 0, dos_time = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;

    // The stored local date and time as a time, the time zone telling whether summer time
    // applies.
    std::time_t Modified() const;
};

// The member's bytes in pieces, in order.
using MemberSink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

constexpr std::uint64_t DefaultMaxMemberSize = 64ull * 1024 * 1024;

// Members by the short names that are their own aliases, looked up by any text.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept
    {
        return std::hash<std::string_view>{}(name);
    }
};
using OwnAliases =
    std::unordered_map<std::string, std::optional<Member>, NameHash, std::equal_to<>>;

// The archive's central directory is read through a small window each time it is needed, and
// only what the question asked needs is kept: an archive of tens of thousands of members costs
// no more memory to extract one member from than an archive of ten.
class Archive {
public:
    // Reads the central directory once, keeping only where each member's local header lies
    // and, for each short name of wanted, the member that is its own alias, the usual question,
    // answered in the same reading; throws ToolError when the file is not a ZIP archive or its
    // directory is damaged.
    explicit Archive(UniqueFd file, const std::vector<std::string>& wanted = {});
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Every member but the directories, sorted by alias.
    std::vector<ListedMember> List() const;

    // The member wanted names, by alias or real name (or its last part), any case.
    std::optional<Member> Find(std::string_view wanted) const;

    // Hands the member's bytes to sink. Throws ToolError before the first byte for a member
    // that is not a regular file, is encrypted, uses a method this tool does not decode,
    // declares more than max_size bytes, or does not lie where it should (outside the file, or
    // sharing bytes with another member); while reading, as soon as more bytes than recorded or
    // damaged data come; and after the last byte when the length or the CRC-32 differ from the
    // recorded ones. Whatever the sink has seen must then be dropped.
    void Read(const Member& member, std::uint64_t max_size, const MemberSink& sink) const;

private:
    // Reads the directory again, handing each entry to the visitor; throws ToolError when it
    // no longer reads.
    void Rescan(DirectoryVisitor& visitor) const;
    // The member that comes number-th among the members, the directories not counted.
    Member MemberAt(std::uint64_t number) const;
    void CheckReadable(const Member& member, std::uint64_t max_size) const;
    void CheckPlacementOf(const Member& member) const;
    // The member's compressed bytes, in pieces, from the data after its local header.
    void ReadCompressed(const Member& member, const MemberSink& sink) const;
    void ReadDeflated(const Member& member, const MemberSink& sink) const;
    void ReadBzip2(const Member& member, const MemberSink& sink) const;
    void ReadLegacy(const Member& member, const MemberSink& sink) const;

    UniqueFd file_;
    std::uint64_t file_size_ = 0;
    DirectoryPlace place_;
    MemberPlaces member_places_;
    // The short names given on opening, each with the member that is its own alias, if any.
    OwnAliases own_aliases_;
};
