// tests/tools/zip/central_directory_test.cpp: the central directory's entries and their names,
// why a directory does not read, where members lie, and the members that do not lie where they
// should: outside the file, without a local header, or sharing bytes.
#include "tools/zip/central_directory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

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
    MemberPlaces places{{}, directory->offset};
    for (const CentralEntry& entry : directory->entries)
        places.header_offsets.push_back(entry.local_header_offset);
    std::sort(places.header_offsets.begin(), places.header_offsets.end());
    std::vector<PlacementProblem> problems;
    for (const CentralEntry& entry : directory->entries) {
        problems.push_back(CheckPlacement(file.Get(), archive.size(), places,
                                          entry.local_header_offset, entry.compressed_size));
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

// One stored member "ABC" under raw_name with the given flags and central extra field, and the
// end record: as another tool may write it.
std::string OneMemberArchive(const std::string& raw_name, std::uint16_t flags,
                             const std::string& extra = "")
{
    const auto put16 = [](std::string& bytes, std::size_t value) {
        bytes += static_cast<char>(value & 0xff);
        bytes += static_cast<char>((value >> 8) & 0xff);
    };
    const auto put32 = [&](std::string& bytes, std::uint32_t value) {
        put16(bytes, value & 0xffff);
        put16(bytes, value >> 16);
    };
    const std::string data = "ABC";
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    std::string archive = "PK\3\4";
    put16(archive, 10);
    put16(archive, flags);
    put16(archive, 0);          // stored
    put32(archive, 0x1c6e6000); // 1994-03-14 12:00
    put32(archive, crc);
    put32(archive, 3);
    put32(archive, 3);
    put16(archive, raw_name.size());
    put16(archive, 0);
    archive += raw_name + data;
    const std::size_t directory_at = archive.size();
    archive += "PK\1\2";
    put16(archive, 10);
    put16(archive, 10);
    put16(archive, flags);
    put16(archive, 0);
    put32(archive, 0x1c6e6000);
    put32(archive, crc);
    put32(archive, 3);
    put32(archive, 3);
    put16(archive, raw_name.size());
    put16(archive, extra.size());
    put32(archive, 0); // comment length, disk
    put16(archive, 0);
    put32(archive, 0); // external attributes
    put32(archive, 0); // local header offset
    archive += raw_name + extra;
    const std::size_t directory_size = archive.size() - directory_at;
    archive += "PK\5\6";
    put32(archive, 0);
    put16(archive, 1);
    put16(archive, 1);
    put32(archive, static_cast<std::uint32_t>(directory_size));
    put32(archive, static_cast<std::uint32_t>(directory_at));
    put16(archive, 0);
    return archive;
}

// The UTF-8 path extra field for name, naming the stored name that has crc_of's CRC-32.
std::string UnicodePathExtra(const std::string& crc_of, const std::string& name)
{
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(crc_of.data()), static_cast<uInt>(crc_of.size())));
    std::string extra = "\x75\x70";
    extra += static_cast<char>((name.size() + 5) & 0xff);
    extra += static_cast<char>((name.size() + 5) >> 8);
    extra += '\1';
    for (int byte = 0; byte < 4; ++byte)
        extra += static_cast<char>((crc >> (8 * byte)) & 0xff);
    return extra + name;
}

std::optional<CentralDirectory> ReadAll(const std::string& archive, DirectoryProblem* problem)
{
    const UniqueFd file = MemoryFile(archive);
    return ReadCentralDirectory(
        file.Get(), archive.size(), [](const CentralDirectory&) { return true; }, problem);
}

TEST(CentralDirectory, ReadsTheSizesCrcMethodDateAndKindOfEachEntry)
{
    const std::string archive =
        ZipBytes({{"JAZZ.CMF", std::string(5000, 'j')}, {"blues.cmf", "blues", ZipMethod::Stored}});
    const auto directory = ReadAll(archive, nullptr);
    ASSERT_TRUE(directory);
    ASSERT_EQ(directory->entries.size(), 2u);
    const CentralEntry& jazz = directory->entries[0];
    EXPECT_EQ(jazz.method, 8);
    EXPECT_EQ(jazz.size, 5000u);
    EXPECT_LT(jazz.compressed_size, 5000u);
    const std::string blues = "blues";
    EXPECT_EQ(directory->entries[1].crc32,
              crc32(0, reinterpret_cast<const Bytef*>(blues.data()), 5));
    // 1992-03-14 12:00, as the test archives are dated.
    EXPECT_EQ(jazz.dos_date, ((1992 - 1980) << 9) | (3 << 5) | 14);
    EXPECT_EQ(jazz.dos_time, 12 << 11);
    EXPECT_EQ(jazz.made_by_system, 3); // Unix
    EXPECT_EQ(jazz.external_attributes >> 16, 0100644u);
}

TEST(CentralDirectory, NamesEachEntryAsItsEncodingSays)
{
    struct Case {
        const char* what;
        std::string raw_name;
        std::uint16_t flags;
        std::string extra;
        std::string name;
    };
    const Case cases[] = {
        {"ASCII", "JAZZ.CMF", 0, "", "JAZZ.CMF"},
        {"code page 437", "CAF\x82.CMF", 0, "", "CAF\xc3\xa9.CMF"},
        {"control bytes and a NUL as their glyphs", std::string("A\x07\0.CMF", 7), 0, "",
         "A\xe2\x80\xa2 .CMF"},
        {"UTF-8 without the flag", "CAF\xc3\xa9.CMF", 0, "", "CAF\xc3\xa9.CMF"},
        {"UTF-8 with the flag", "CAF\xc3\xa9.CMF", 0x0800, "", "CAF\xc3\xa9.CMF"},
        {"the extra field's UTF-8 path", "OLD~1.CMF", 0,
         UnicodePathExtra("OLD~1.CMF", "new n\xc3\xa4me.cmf"), "new n\xc3\xa4me.cmf"},
        {"an extra path for another name", "OLD~1.CMF", 0,
         UnicodePathExtra("OTHER.CMF", "new name.cmf"), "OLD~1.CMF"},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        const auto directory = ReadAll(
            OneMemberArchive(test_case.raw_name, test_case.flags, test_case.extra), nullptr);
        ASSERT_TRUE(directory);
        ASSERT_EQ(directory->entries.size(), 1u);
        EXPECT_EQ(MemberName(directory->entries[0]), test_case.name);
    }
}

// The directory is read through a window of 64 KB: an entry with the longest extra field is
// larger than that.
TEST(CentralDirectory, ReadsAnEntryLargerThanItsReadingWindow)
{
    // An unknown block filling the field: its id and length, then 65,531 bytes.
    const std::string extra = std::string("\xfe\xca\xfb\xff", 4) + std::string(0xffff - 4, 'x');
    const auto directory = ReadAll(OneMemberArchive("SONG.CMF", 0, extra), nullptr);
    ASSERT_TRUE(directory);
    ASSERT_EQ(directory->entries.size(), 1u);
    EXPECT_EQ(directory->entries[0].raw_name, "SONG.CMF");
}

TEST(CentralDirectory, TellsAFileThatIsNoArchiveFromADamagedOrSplitOne)
{
    const std::string sound = OneMemberArchive("SONG.CMF", 0);
    const std::size_t end_at = sound.size() - 22;
    const std::size_t directory_at = sound.find("PK\1\2");
    const auto patched = [&](std::size_t at, std::string bytes) {
        std::string archive = sound;
        archive.replace(at, bytes.size(), bytes);
        return archive;
    };
    using D = DirectoryProblem;
    const std::pair<std::string, DirectoryProblem> cases[] = {
        {sound, D::None},
        {std::string(200, 'x'), D::NoEndRecord},
        {patched(end_at + 4, "\1"), D::MultiDisk},
        {patched(end_at + 8, "\2"), D::NoEndRecord}, // entries on this disk, not all
        {patched(end_at + 8, std::string("\2\0\2", 3)),
         D::Inconsistent},                             // more entries than the directory
        {patched(end_at + 20, "\5"), D::Inconsistent}, // a comment longer than the file
        {patched(directory_at, "PK\1\3"), D::NoEndRecord},
        {patched(directory_at + 30, "\7"), D::Inconsistent},        // an extra field past the end
        {OneMemberArchive("CAF\x82.CMF", 0x0800), D::Inconsistent}, // UTF-8 that is not
        {OneMemberArchive("SONG.CMF", 0, std::string("\x75\x70\x09\0", 4)), D::Inconsistent},
    };
    for (std::size_t number = 0; number < std::size(cases); ++number) {
        SCOPED_TRACE(number);
        DirectoryProblem problem = D::None;
        const auto directory = ReadAll(cases[number].first, &problem);
        EXPECT_EQ(problem, cases[number].second);
        EXPECT_EQ(directory.has_value(), cases[number].second == D::None);
    }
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
