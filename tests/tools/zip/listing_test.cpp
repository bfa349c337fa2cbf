// tests/tools/zip/listing_test.cpp: the verbose listing, read the way the jukebox reads it.
#include "tools/zip/listing.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "tests/support/files.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/zip/memory_file.h"
#include "tests/tools/zip/pkunzip_runner.h"

namespace {

std::string Trimmed(std::string item)
{
    const auto first = item.find_first_not_of(" \t");
    item.erase(0, first == std::string::npos ? item.size() : first);
    while (!item.empty() && item.back() == ' ')
        item.pop_back();
    return item;
}

// The song file names the jukebox's catalogue takes from a listing: items end at a comma or a
// CR (LFs are dropped), the item read when the end is met is the totals line and is dropped, and
// an item holding ".CMF" gives its last 3 + J characters, J being the distance of the first
// blank found within 9 characters left of ".CMF". "?" stands for an item where no blank is found.
std::vector<std::string> SongsTheJukeboxFinds(const std::string& listing)
{
    std::vector<std::string> items;
    std::string item;
    for (const char character : listing) {
        if (character == '\n') continue;
        if (character == '\r' || character == ',') {
            items.push_back(Trimmed(item));
            item.clear();
        } else {
            item += character;
        }
    }
    if (!item.empty()) items.push_back(Trimmed(item));
    if (!items.empty()) items.pop_back();

    std::vector<std::string> songs;
    for (const auto& candidate : items) {
        const auto position = candidate.find(".CMF");
        if (position == std::string::npos) continue;
        std::string song = "?";
        for (std::size_t distance = 1; distance <= 9 && distance <= position; ++distance) {
            if (candidate[position - distance] == ' ') {
                song =
                    candidate.substr(candidate.size() - std::min(candidate.size(), 3 + distance));
                break;
            }
        }
        songs.push_back(song);
    }
    return songs;
}

std::string Listing(const std::vector<ZipEntry>& entries, std::string_view archive_alias)
{
    const Archive archive(MemoryFile(ZipBytes(entries)));
    return FormatListing(archive, archive_alias);
}

const std::vector<ZipEntry>& MixedEntries()
{
    static const std::vector<ZipEntry> entries = {
        {"JAZZ.CMF", std::string(3000, 'j')},
        {"blues.cmf", "blues", ZipMethod::Stored},
        {"Michael Dance Remix.cmf", std::string(5000, 'm'), ZipMethod::Bzip2},
        {"music/", ""},
        {"music/SNDTRACK.CMF", std::string(4000, 's')},
        {"README.TXT", "Songs for the jukebox.\r\n"},
        {"a,b.cmf", "comma"},
        {"NEW\nLINE.CMF", "newline"},
        {"ESC\x1b[2J.cmf", "escape"},
        {"big.cmf", std::string(2'000'000, '\0')},
    };
    return entries;
}

TEST(Listing, EverySongLineGivesTheJukeboxTheMembersAliasInAliasOrder)
{
    const Archive archive(MemoryFile(ZipBytes(MixedEntries())));
    const std::string listing = FormatListing(archive, "MIXED.ZIP");

    std::vector<std::string> expected;
    for (const auto& member : archive.List()) {
        const std::string alias(member.alias.View());
        if (alias.size() > 4 && alias.substr(alias.size() - 4) == ".CMF") expected.push_back(alias);
    }
    EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end()));
    EXPECT_EQ(expected.size(), 8u);
    const std::vector<std::string> songs = SongsTheJukeboxFinds(listing);
    EXPECT_EQ(songs, expected);
    for (const char* song : {"JAZZ.CMF", "BLUES.CMF", "SNDTRACK.CMF", "BIG.CMF", "MICHAE~1.CMF"}) {
        EXPECT_NE(std::find(songs.begin(), songs.end(), song), songs.end()) << song;
    }
}

TEST(Listing, HoldsNoControlByteNoCommaAndNoCmfOutsideTheSongLines)
{
    const std::string listing = Listing(MixedEntries(), "MIXED.ZIP");
    const std::vector<std::string> lines = CrLfLines(listing);
    ASSERT_GE(lines.size(), 5u);
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find(','), std::string::npos);
        for (const char character : line) {
            EXPECT_TRUE(character >= 0x20 && character < 0x7f) << static_cast<int>(character);
        }
    }
    // Header (3 lines) and the two closing lines never name a song; the directory is not listed.
    const std::size_t member_lines = lines.size() - 5;
    EXPECT_EQ(member_lines, MixedEntries().size() - 1);
    for (std::size_t at :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, lines.size() - 2, lines.size() - 1}) {
        EXPECT_EQ(lines[at].find(".CMF"), std::string::npos) << lines[at];
    }
    EXPECT_NE(lines.back().find("9 files"), std::string::npos) << lines.back();
    EXPECT_NE(listing.find(" 2000000 "), std::string::npos);
}

TEST(Listing, ShowsLengthMethodSizeRatioDateTimeAndCrcBeforeTheAlias)
{
    const std::string data = "MThd-a-tiny-standard-midi";
    const auto crc = static_cast<unsigned>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    char expected_line[96];
    std::snprintf(expected_line, sizeof expected_line,
                  "      25 Stored         25    0%% 1992-03-14 12:00 %08x TUNE.MID", crc);

    const std::vector<std::string> lines =
        CrLfLines(Listing({{"TUNE.MID", data, ZipMethod::Stored}}, "SONGS.ZIP"));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Archive:  SONGS.ZIP");
    EXPECT_EQ(lines[3], expected_line);
    EXPECT_EQ(lines[5], "      25                25    0%                           1 file");
}

TEST(Listing, NamesNoCmfInItsHeaderEvenForAnArchiveCalledThat)
{
    const std::string listing = Listing({{"JAZZ.CMF", "jazz"}}, "TUNES.CMF");
    EXPECT_EQ(SongsTheJukeboxFinds(listing), std::vector<std::string>{"JAZZ.CMF"});
    EXPECT_EQ(CrLfLines(listing).front(), "Archive:  TUNES");
}

TEST(Listing, OfAnEmptyArchiveHasNoSongAndEndsWithItsTotals)
{
    const std::vector<std::string> lines = CrLfLines(Listing({}, "EMPTY.ZIP"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines.back().find("0 files"), std::string::npos);
}

} // namespace
