// tests/tools/shell/dir_listing_test.cpp: the lines of a DIR listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/short_names.h"
#include "tests/support/files.h"
#include "tools/shell/dir_listing.h"

namespace {

// One fixed time for all entries, so the expected lines can spell out date and time.
constexpr LocalTime Noon{2024, 5, 1, 12, 34};

// Splits a listing into lines after checking that the last one is closed too. The check does not
// stop the test, so the lines are still compared.
std::vector<std::string> Lines(const std::string& listing)
{
    EXPECT_TRUE(listing.empty() || listing.ends_with("\r\n")) << "the listing ends with a line end";
    return CrLfLines(listing);
}

TEST(DirListing, GroupsDigitsByThousands)
{
    // The cases stand on both sides of each new comma: 999 and 1000, 999999 and 1000000.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1234567890123, "1,234,567,890,123"},
    };
    for (const auto& [number, text] : cases)
        EXPECT_EQ(WithThousands(number), text);
}

TEST(DirListing, ShowsARealNameWithNothingTheJukeboxWouldSplitOrTake)
{
    // Commas, control characters and bytes outside ASCII each become one '_', counted by byte: the
    // two bytes of the accented letter and the 0x7F after it give three. "ZIP" in capitals is
    // lowered wherever it stands, even inside "ZIPPED", while "Zip" and quotes stay.
    const std::pair<std::string, std::string> cases[] = {
        {"songs.zip", "songs.zip"},           {"My Songs, Vol. 2.ZIP", "My Songs_ Vol. 2.zip"},
        {"ZIPPED ZIP.ZIP", "zipPED zip.zip"}, {"Zip.Zip", "Zip.Zip"},
        {"tab\there\r\n", "tab_here__"},      {"caf\xC3\xA9\x7F.cmf", "caf___.cmf"},
        {"\"quoted\".cmf", "\"quoted\".cmf"},
    };
    for (const auto& [real_name, shown] : cases)
        EXPECT_EQ(ShownRealName(real_name), shown) << real_name;
}

TEST(DirListing, GivesEachEntryItsAliasColumnsSizeDateAndTimeAndADifferingRealNameLast)
{
    // The order matters, as the lines below pick names by index. The numbers in the aliases do not
    // follow it: "greensleeves-2.cmf" gets ~1 although it comes second here; its '-' sorts before
    // the '.' of the other.
    const std::vector<ShortName> names =
        AssignAliases({"greensleeves.cmf", "greensleeves-2.cmf", "JAZZ.CMF", "jazz.cmf",
                       "Songs Dir", "README", "a"});
    const auto line = [&](std::size_t i, bool directory, std::uint64_t size) {
        return ListingLine({names[i], directory, size, Noon});
    };
    EXPECT_EQ(line(0, false, 1500),
              "GREENS~2 CMF          1,500  2024-05-01  12:34  greensleeves.cmf");
    EXPECT_EQ(line(1, false, 7),
              "GREENS~1 CMF              7  2024-05-01  12:34  greensleeves-2.cmf");
    // This name equals its alias, so no real name follows. The next one differs only in case,
    // which is enough for a ~1 and for showing it.
    EXPECT_EQ(line(2, false, 123456789), "JAZZ     CMF    123,456,789  2024-05-01  12:34");
    EXPECT_EQ(line(3, false, 0), "JAZZ~1   CMF              0  2024-05-01  12:34  jazz.cmf");
    // A directory shows <DIR> in place of the size it was given.
    EXPECT_EQ(line(4, true, 4096), "SONGSD~1         <DIR>       2024-05-01  12:34  Songs Dir");
    EXPECT_EQ(line(5, false, 10), "README                   10  2024-05-01  12:34");
    EXPECT_EQ(line(6, false, 1), "A                         1  2024-05-01  12:34  a");
}

TEST(DirListing, SortsByAliasBetweenAHeaderAndTwoSummaryLinesThatNameNoFile)
{
    const std::vector<ShortName> names = AssignAliases({"songs.zip", "A.ZIP", "Old Tunes"});
    // The entries go in unsorted, as SONGS, OLDTUN~1 and A, so the order checked below must come
    // from the listing itself.
    const std::string listing = DirectoryListing(
        "/home/user/music",
        {{names[0], false, 12345, Noon}, {names[2], true, 0, Noon}, {names[1], false, 2000, Noon}},
        1234567);
    const std::vector<std::string> lines = Lines(listing);
    // Header, blank line, three entries and two summaries. It must stop the test on a mismatch,
    // since the lines are indexed next.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], " Directory of /home/user/music");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].substr(0, 12), "A        ZIP");
    EXPECT_EQ(lines[3].substr(0, 12), "OLDTUN~1    ");
    EXPECT_EQ(lines[4].substr(0, 12), "SONGS    ZIP");
    // The sum of the two files, 12345 + 2000.
    EXPECT_EQ(lines[5], "        2 file(s)          14,345 bytes");
    EXPECT_EQ(lines[6], "        1 dir(s)        1,234,567 bytes free");
}

TEST(DirListing, ShowsTheDirectoryPathWithoutCommasOrControlCharacters)
{
    // An empty directory leaves four lines: header, blank line and both summaries. The '\r' in the
    // path would otherwise break the header line.
    const std::vector<std::string> lines = Lines(DirectoryListing("/tmp/a,b\r/ZIPS", {}, 0));
    ASSERT_EQ(lines.size(), 4u);
    // A path holding ZIP keeps it: the jukebox then lists the header's "Director" as designed.
    EXPECT_EQ(lines[0], " Directory of /tmp/a_b_/ZIPS");
    EXPECT_EQ(lines[2], "        0 file(s)               0 bytes");
}

} // namespace
