// tests/tools/zip_legacy/legacy_archives_test.cpp: every shrunk, reduced and imploded member of
// the DOS-era sample archives decodes to the bytes its recorded CRC-32 describes.
#include "tools/zip/legacy_methods.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::filesystem::path LegacyArchiveDir()
{
    return std::filesystem::path(JUKEBOX_SHARED_DIR) / "testdata" / "zip" / "legacy";
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct RawMember {
    std::string name;
    int method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> compressed;
};

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned Little16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes.at(at) | (bytes.at(at + 1) << 8U);
}

std::uint32_t Little32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return Little16(bytes, at) | (static_cast<std::uint32_t>(Little16(bytes, at + 2)) << 16U);
}

// libzip keeps the general purpose flags to itself, and implode needs two of them: they are
// read here from the central directory, whose entries come in libzip's index order.
std::vector<std::uint16_t> CentralFlags(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    std::size_t end_record = bytes.size() - 22;
    while (end_record > 0 && Little32(bytes, end_record) != 0x06054B50)
        --end_record;
    std::vector<std::uint16_t> flags;
    std::size_t entry = Little32(bytes, end_record + 16);
    for (unsigned i = 0; i < Little16(bytes, end_record + 10); ++i) {
        EXPECT_EQ(Little32(bytes, entry), 0x02014B50U);
        flags.push_back(static_cast<std::uint16_t>(Little16(bytes, entry + 8)));
        entry += 46 + Little16(bytes, entry + 28) + Little16(bytes, entry + 30) +
                 Little16(bytes, entry + 32);
    }
    return flags;
}

std::vector<RawMember> ReadRawMembers(const std::filesystem::path& path)
{
    const std::vector<std::uint16_t> flags = CentralFlags(path);
    int error = 0;
    Archive archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) ADD_FAILURE() << "libzip cannot open " << path;
    std::vector<RawMember> members;
    if (!archive) return members;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const auto entry = static_cast<zip_uint64_t>(index);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), entry, 0, &stat) != 0) continue;
        RawMember member;
        member.name = stat.name;
        member.method = stat.comp_method;
        member.crc = stat.crc;
        member.size = stat.size;
        member.flags = flags.at(entry);
        member.compressed.resize(stat.comp_size);
        zip_file_t* file = zip_fopen_index(archive.get(), entry, ZIP_FL_COMPRESSED);
        EXPECT_NE(file, nullptr) << member.name;
        if (!file) continue;
        EXPECT_EQ(zip_fread(file, member.compressed.data(), member.compressed.size()),
                  static_cast<zip_int64_t>(member.compressed.size()));
        zip_fclose(file);
        members.push_back(std::move(member));
    }
    return members;
}

} // namespace

// Runs the decoder for the member's method and returns the CRC-32 of what it made, checking
// that exactly the declared size arrived.
std::uint32_t DecodeCrc(const RawMember& member)
{
    std::uint32_t crc = crc32(0, nullptr, 0);
    std::uint64_t produced = 0;
    const ByteSink sink = [&](const std::uint8_t* bytes, std::size_t count) {
        crc = crc32(crc, bytes, static_cast<uInt>(count));
        produced += count;
    };
    switch (member.method) {
    case 1: Unshrink(member.compressed, member.size, sink); break;
    case 2:
    case 3:
    case 4:
    case 5: Unreduce(member.compressed, member.size, member.method - 1, sink); break;
    case 6: Explode(member.compressed, member.size, member.flags, sink); break;
    default: ADD_FAILURE() << "not a DOS-era method: " << member.method;
    }
    EXPECT_EQ(produced, member.size) << member.name;
    return crc;
}

class LegacyArchive : public testing::TestWithParam<const char*> {};

TEST_P(LegacyArchive, EveryCompressedMemberMatchesItsCrc)
{
    const std::filesystem::path path = LegacyArchiveDir() / GetParam();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared test data at " << path;
    int decoded = 0;
    for (const RawMember& member : ReadRawMembers(path)) {
        if (member.method == 0) continue;
        SCOPED_TRACE(member.name + " (" + LegacyMethodName(member.method) + ")");
        try {
            EXPECT_EQ(DecodeCrc(member), member.crc);
        } catch (const LegacyMethodError& error) {
            ADD_FAILURE() << error.what();
        }
        ++decoded;
    }
    EXPECT_GT(decoded, 0);
}

INSTANTIATE_TEST_SUITE_P(SharedSamples, LegacyArchive,
                         testing::Values("SHRINK.ZIP", "RED1.ZIP", "RED2.ZIP", "RED3.ZIP",
                                         "RED4.ZIP", "IMPLODE.ZIP", "PKZ110MX.ZIP", "IMPL8K.ZIP"),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                             std::string name = param_info.param;
                             return name.substr(0, name.find('.'));
                         });
