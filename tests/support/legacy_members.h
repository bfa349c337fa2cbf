// tests/support/legacy_members.h: every member of a ZIP archive as its compressed bytes, with
// the method, general purpose flags, CRC-32 and size its central directory records; and the
// DOS-era decoder for each such member. Needs jukebox_zip.
#pragma once

#include "system/unique_fd.h"
#include "tools/zip/central_directory.h"
#include "tools/zip/legacy_methods.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct RawZipMember {
    std::string name;
    int method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> compressed;
};

namespace legacy_members_detail {

// libzip keeps the general purpose flags to itself, and implode needs two of them: pkunzip's
// own reading of the central directory has them, in libzip's index order.
inline std::vector<std::uint16_t> CentralFlags(const std::filesystem::path& path,
                                               std::size_t entries)
{
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!file.IsOpen() || fstat(file.Get(), &status) != 0)
        throw std::runtime_error("cannot open " + path.string());
    const std::optional<CentralDirectory> directory = ReadCentralDirectory(
        file.Get(), static_cast<std::uint64_t>(status.st_size),
        [&](const CentralDirectory& found) { return found.entries.size() == entries; });
    if (!directory) throw std::runtime_error("no central directory in " + path.string());
    std::vector<std::uint16_t> flags;
    for (const CentralEntry& entry : directory->entries)
        flags.push_back(entry.general_purpose_flags);
    return flags;
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

} // namespace legacy_members_detail

inline std::vector<RawZipMember> ReadRawZipMembers(const std::filesystem::path& path)
{
    using namespace legacy_members_detail;
    int error = 0;
    const std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) throw std::runtime_error("libzip cannot open " + path.string());
    std::vector<RawZipMember> members;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    const std::vector<std::uint16_t> flags = CentralFlags(path, static_cast<std::size_t>(count));
    for (zip_int64_t index = 0; index < count; ++index) {
        const auto entry = static_cast<zip_uint64_t>(index);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), entry, 0, &stat) != 0)
            throw std::runtime_error("libzip cannot read an entry of " + path.string());
        RawZipMember member;
        member.name = stat.name;
        member.method = stat.comp_method;
        member.flags = flags.at(entry);
        member.crc = stat.crc;
        member.size = stat.size;
        member.compressed.resize(stat.comp_size);
        zip_file_t* file = zip_fopen_index(archive.get(), entry, ZIP_FL_COMPRESSED);
        if (!file) throw std::runtime_error("libzip cannot open " + member.name);
        const zip_int64_t read =
            zip_fread(file, member.compressed.data(), member.compressed.size());
        zip_fclose(file);
        if (read != static_cast<zip_int64_t>(member.compressed.size()))
            throw std::runtime_error("libzip cannot read all of " + member.name);
        members.push_back(std::move(member));
    }
    return members;
}

// Hands the member's uncompressed bytes to the sink with the decoder for its method.
inline void DecodeLegacyMember(const RawZipMember& member, const ByteSink& sink)
{
    switch (member.method) {
    case 1: Unshrink(member.compressed, member.size, sink); break;
    case 2:
    case 3:
    case 4:
    case 5: Unreduce(member.compressed, member.size, member.method - 1, sink); break;
    case 6: Explode(member.compressed, member.size, member.flags, sink); break;
    default: throw std::invalid_argument("not a DOS-era method: " + std::to_string(member.method));
    }
}
