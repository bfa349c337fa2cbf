// tests/support/legacy_members.h: every member of a ZIP archive as its compressed bytes, with
// the method, general purpose flags, CRC-32 and size its central directory records; and the
// DOS-era decoder for each such member.
#pragma once

#include "tools/zip/legacy_methods.h"

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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

namespace raw_zip_members_detail {

inline unsigned Little16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes.at(at) | (bytes.at(at + 1) << 8U);
}

inline std::uint32_t Little32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return Little16(bytes, at) | (static_cast<std::uint32_t>(Little16(bytes, at + 2)) << 16U);
}

// libzip keeps the general purpose flags to itself, and implode needs two of them: they are
// read here from the central directory, whose entries come in libzip's index order.
inline std::vector<std::uint16_t> CentralFlags(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (bytes.size() < 22)
        throw std::runtime_error("too short for a ZIP archive: " + path.string());
    std::size_t end_record = bytes.size() - 22;
    while (end_record > 0 && Little32(bytes, end_record) != 0x06054B50)
        --end_record;
    std::vector<std::uint16_t> flags;
    std::size_t entry = Little32(bytes, end_record + 16);
    for (unsigned i = 0; i < Little16(bytes, end_record + 10); ++i) {
        if (Little32(bytes, entry) != 0x02014B50)
            throw std::runtime_error("central directory out of step: " + path.string());
        flags.push_back(static_cast<std::uint16_t>(Little16(bytes, entry + 8)));
        entry += 46 + Little16(bytes, entry + 28) + Little16(bytes, entry + 30) +
                 Little16(bytes, entry + 32);
    }
    return flags;
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

} // namespace raw_zip_members_detail

inline std::vector<RawZipMember> ReadRawZipMembers(const std::filesystem::path& path)
{
    using namespace raw_zip_members_detail;
    const std::vector<std::uint16_t> flags = CentralFlags(path);
    int error = 0;
    const std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) throw std::runtime_error("libzip cannot open " + path.string());
    std::vector<RawZipMember> members;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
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
