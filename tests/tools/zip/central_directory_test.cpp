// tests/tools/zip/central_directory_test.cpp: where members lie, and the members that do not lie
// where they should: outside the file, without a local header, or sharing bytes.
#include "tools/zip/central_directory.h"

#include <gtest/gtest.h>

#include "tests/support/zip_writer.h"
#include "tests/tools/zip/memory_file.h"

namespace {

constexpr std::size_t LocalHeaderOffsetField = 42;
constexpr std::size_t CompressedSizeField = 20;

std::vector<ZipEntry> ThreeStoredMembers()
{
    return {{"ONE.CMF", std::string(100, '1'), ZipMethod::Stored},
            {"TWO.CMF", std::string(200, '2'), ZipMethod::Stored},
            {"THREE.CMF", std::string(300, '3'), ZipMethod::Stored}};
}

std::vector<std::size_t> CentralEntryPositions(const std::string& archive)
{
    std::vector<std::size_t> positions;
    for (auto at = archive.find("PK\1\2"); at != std::string::npos;
         at = archive.find("PK\1\2", at + 1)) {
        positions.push_back(at);
    }
    return positions;
}

std::uint32_t Field32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int byte = 3; byte >= 0; --byte) {
        value =
            (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(byte)]);
    }
    return value;
}

void SetField32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t byte = 0; byte < 4; ++byte) {
        bytes[at + byte] = static_cast<char>((value >> (8 * byte)) & 0xff);
    }
}

std::vector<PlacementProblem> Problems(const std::string& archive)
{
    const UniqueFd file = MemoryFile(archive);
    const auto directory = ReadCentralDirectory(file.Get(), archive.size(),
                                                [](const CentralDirectory&) { return true; });
    if (!directory) return {};
    std::vector<PlacementProblem> problems;
    for (std::size_t at = 0; at < directory->entries.size(); ++at) {
        problems.push_back(CheckPlacement(file.Get(), archive.size(), *directory, at));
    }
    return problems;
}

TEST(CentralDirectory, ReadsEveryEntryInOrderWithItsOffset)
{
    const std::string archive = ZipBytes(ThreeStoredMembers());
    const UniqueFd file = MemoryFile(archive);
    const auto directory = ReadCentralDirectory(file.Get(), archive.size(),
                                                [](const CentralDirectory&) { return true; });
    ASSERT_TRUE(directory);
    ASSERT_EQ(directory->entries.size(), 3u);
    EXPECT_EQ(directory->entries[0].raw_name, "ONE.CMF");
    EXPECT_EQ(directory->entries[2].raw_name, "THREE.CMF");
    EXPECT_EQ(directory->entries[1].compressed_size, 200u);
    EXPECT_EQ(directory->entries[0].local_header_offset, 0u);
    EXPECT_EQ(archive.substr(directory->entries[1].local_header_offset, 4), "PK\3\4");
    EXPECT_EQ(directory->offset, CentralEntryPositions(archive).front());
}

TEST(CentralDirectory, OffersEachCandidateAndReturnsNoneWhenAllAreRefused)
{
    const std::string archive = ZipBytes(ThreeStoredMembers());
    const UniqueFd file = MemoryFile(archive);
    int offered = 0;
    EXPECT_FALSE(ReadCentralDirectory(file.Get(), archive.size(), [&](const CentralDirectory&) {
        ++offered;
        return false;
    }));
    EXPECT_EQ(offered, 1);
    EXPECT_FALSE(
        ReadCentralDirectory(file.Get(), 10, [](const CentralDirectory&) { return true; }));
}

// The archive with a comment made of count false end records (each announcing no entries).
std::string WithFalseEndRecords(std::string archive, std::size_t count)
{
    const std::string false_record = std::string("PK\5\6") + std::string(18, '\0');
    std::string comment;
    for (std::size_t number = 0; number < count; ++number)
        comment += false_record;
    const std::size_t length_field = archive.size() - 2;
    archive[length_field] = static_cast<char>(comment.size() & 0xff);
    archive[length_field + 1] = static_cast<char>(comment.size() >> 8);
    return archive + comment;
}

TEST(CentralDirectory, LooksPastFalseEndRecordsInTheCommentUpToSixteenCandidates)
{
    const auto three_entries = [](const CentralDirectory& directory) {
        return directory.entries.size() == 3;
    };
    for (const std::size_t count : {1u, 15u, 16u}) {
        SCOPED_TRACE(count);
        const std::string archive = WithFalseEndRecords(ZipBytes(ThreeStoredMembers()), count);
        const UniqueFd file = MemoryFile(archive);
        const auto directory = ReadCentralDirectory(file.Get(), archive.size(), three_entries);
        // The real end record is the (count + 1)th candidate from the end; 16 are tried at most.
        EXPECT_EQ(directory.has_value(), count < 16);
    }
}

struct PlacementCase {
    const char* what;
    std::size_t entry;     // which central entry is patched
    std::size_t field;     // which of its fields
    std::int64_t value;    // the new value; 0: the local header offset of entry offset_of
    std::size_t offset_of; // plus extra
    std::uint32_t extra;
    std::vector<PlacementProblem> expected;
};

TEST(CentralDirectory, FindsMembersOutsideTheFileWithoutHeaderOrSharingBytes)
{
    using P = PlacementProblem;
    const PlacementCase cases[] = {
        {"sound archive", 0, 0, 0, 0, 0, {P::None, P::None, P::None}},
        {"past the end",
         1,
         LocalHeaderOffsetField,
         0x7ffffff0,
         0,
         0,
         {P::None, P::BeyondEnd, P::None}},
        {"same header as the first",
         1,
         LocalHeaderOffsetField,
         0,
         0,
         0,
         {P::Overlaps, P::Overlaps, P::None}},
        {"inside the first's data",
         1,
         LocalHeaderOffsetField,
         0,
         0,
         40,
         {P::Overlaps, P::NoLocalHeader, P::None}},
        {"data runs into the next header",
         0,
         CompressedSizeField,
         150,
         0,
         0,
         {P::Overlaps, P::None, P::None}},
        {"data runs past the end",
         2,
         CompressedSizeField,
         1 << 20,
         0,
         0,
         {P::None, P::None, P::BeyondEnd}},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        std::string archive = ZipBytes(ThreeStoredMembers());
        if (test_case.field != 0) {
            const auto positions = CentralEntryPositions(archive);
            ASSERT_EQ(positions.size(), 3u);
            std::uint32_t value = static_cast<std::uint32_t>(test_case.value);
            if (test_case.value == 0) {
                value = Field32(archive, positions[test_case.offset_of] + LocalHeaderOffsetField) +
                        test_case.extra;
            }
            SetField32(archive, positions[test_case.entry] + test_case.field, value);
        }
        EXPECT_EQ(Problems(archive), test_case.expected);
    }
}

} // namespace
