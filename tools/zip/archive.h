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
#include <vector>

#include "common/short_names.h"
#include "system/unique_fd.h"
#include "tools/zip/central_directory.h"

enum class MemberKind { RegularFile, Directory, SymbolicLink, Fifo, Device, Socket };

struct Member {
    std::uint64_t index = 0; // the entry's place in the central directory
    std::string name;        // the stored path, which may hold anything
    std::string alias;       // its 8.3 alias, unique within the archive
    MemberKind kind = MemberKind::RegularFile;
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    std::uint32_t crc32 = 0;
    std::int32_t method = 0;
    bool encrypted = false;
    std::time_t modified = 0; // the stored local date and time
};

// The member's bytes in pieces, in order.
using MemberSink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

constexpr std::uint64_t DefaultMaxMemberSize = 64ull * 1024 * 1024;

class Archive {
public:
    // Reads the central directory of the archive file once; throws ToolError when the file is
    // not a ZIP archive or its directory is damaged.
    explicit Archive(UniqueFd file);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Every member but the directories, sorted by alias.
    const std::vector<Member>& Members() const;

    // The member wanted names, by alias or real name (or its last part), any case.
    const Member* Find(std::string_view wanted) const;

    // Hands the member's bytes to sink. Throws ToolError before the first byte for a member
    // that is not a regular file, is encrypted, uses a method this tool does not decode,
    // declares more than max_size bytes, or does not lie where it should (outside the file, or
    // sharing bytes with another member); while reading, as soon as more bytes than recorded or
    // damaged data come; and after the last byte when the length or the CRC-32 differ from the
    // recorded ones. Whatever the sink has seen must then be dropped.
    void Read(const Member& member, std::uint64_t max_size, const MemberSink& sink) const;

private:
    void CheckReadable(const Member& member, std::uint64_t max_size) const;
    // The date as a time: converted only for the members that are listed or extracted, since
    // each conversion consults the time zone.
    void ReadDetails(std::size_t at) const;
    void CheckPlacementOf(const Member& member) const;
    // The member's compressed bytes, in pieces, from the data after its local header.
    void ReadCompressed(const Member& member, const MemberSink& sink) const;
    void ReadDeflated(const Member& member, const MemberSink& sink) const;
    void ReadBzip2(const Member& member, const MemberSink& sink) const;
    void ReadLegacy(const Member& member, const MemberSink& sink) const;

    UniqueFd file_;
    std::uint64_t file_size_ = 0;
    CentralDirectory directory_;
    // In the directory's order; an alias is made when the member is first found or listed.
    mutable std::vector<Member> members_;
    mutable std::vector<bool> detailed_; // whether ReadDetails has filled members_[at]
    std::vector<std::string> names_;     // members_' names, for the lookups
    mutable std::vector<Member> sorted_; // every member, by alias, once they are listed
};
