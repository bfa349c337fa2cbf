// tests/tools/zip/member_reading_test.cpp: an archive's members read back through its own
// directory reading: each method's bytes, and damaged data told as such.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/zip_writer.h"
#include "tests/tools/zip/memory_file.h"
#include "tools/zip/archive.h"
#include "tools/zip/tool_error.h"

namespace {

// Bytes that compress in part: a random run, then a repeated phrase, larger than one read chunk.
std::string SongBytes()
{
    std::mt19937 random(7);
    std::string bytes = "CTMF";
    for (int count = 0; count < 70'000; ++count)
        bytes += static_cast<char>(random() & 0xff);
    for (int count = 0; count < 20'000; ++count)
        bytes += "la la ";
    return bytes;
}

std::string ReadMember(const std::string& archive_bytes, const std::string& alias)
{
    const Archive archive(MemoryFile(archive_bytes));
    const std::optional<Member> member = archive.Find(alias);
    if (!member) throw ToolError(alias + " not found");
    std::string bytes;
    archive.Read(*member, DefaultMaxMemberSize, [&](const std::uint8_t* data, std::size_t count) {
        bytes.append(reinterpret_cast<const char*>(data), count);
    });
    return bytes;
}

// The message of the refusal, or "" when the member reads.
std::string Refusal(const std::string& archive_bytes, const std::string& alias)
{
    try {
        ReadMember(archive_bytes, alias);
    } catch (const ToolError& error) {
        return error.what();
    }
    return "";
}

// Where the member's data begins: after the first local header.
std::size_t FirstDataOffset(const std::string& archive)
{
    const auto length = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<std::uint8_t>(archive[at]) |
                                        (static_cast<std::uint8_t>(archive[at + 1]) << 8));
    };
    return 30 + length(26) + length(28);
}

TEST(MemberReading, GivesBackEachMethodsBytesExactly)
{
    const std::string song = SongBytes();
    for (const ZipMethod method : {ZipMethod::Stored, ZipMethod::Deflated, ZipMethod::Bzip2}) {
        SCOPED_TRACE(static_cast<int>(method));
        const std::string archive = ZipBytes({{"OTHER.CMF", "other", method},
                                              {"long song name.cmf", song, method},
                                              {"EMPTY.CMF", "", method}});
        EXPECT_EQ(ReadMember(archive, "LONGSO~1.CMF"), song);
        EXPECT_EQ(ReadMember(archive, "OTHER.CMF"), "other");
        EXPECT_EQ(ReadMember(archive, "EMPTY.CMF"), "");
    }
}

TEST(MemberReading, TellsDamagedCompressedDataFromABadChecksum)
{
    const std::string song = SongBytes();
    struct Case {
        ZipMethod method;
        std::size_t damaged_at; // into the member's data
        std::string refusal;
    };
    const Case cases[] = {
        {ZipMethod::Stored, 100, "SONG.CMF fails its CRC-32 check"},
        // A block type that does not exist.
        {ZipMethod::Deflated, 0, "SONG.CMF is damaged: its Deflated data does not decode"},
        // The stream's magic.
        {ZipMethod::Bzip2, 1, "SONG.CMF is damaged: its BZip2 data does not decode"},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.refusal);
        std::string archive = ZipBytes({{"SONG.CMF", song, test_case.method}});
        const std::size_t at = FirstDataOffset(archive) + test_case.damaged_at;
        archive[at] = static_cast<char>(test_case.method == ZipMethod::Deflated ? 0x07 : 0xff);
        EXPECT_EQ(Refusal(archive, "SONG.CMF"), test_case.refusal);
    }
}

} // namespace
