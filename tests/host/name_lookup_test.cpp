// tests/host/name_lookup_test.cpp: the lookups of the file-system seam in a crowded folder: the
// answers aliases over the whole folder give, and how often the folder is read for them.
#include <gtest/gtest.h>

#include <cerrno>

#include "common/dos_pattern.h"
#include "host/channels.h"
#include "system/file_system.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/support/crowded_folder.h"

namespace {

constexpr std::size_t FolderSize = 5000;

void Fill(FakeFileSystem& files, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        files.Add(name, "");
}

// What aliases over the whole listing answer, as every program answered before.
std::optional<ShortName> WholeFolderAnswer(FakeFileSystem& files, std::string_view wanted)
{
    const std::vector<ShortName> aliases = DirectoryAliases(files.List("").entries);
    const auto found = FindName(aliases, wanted);
    if (!found) return std::nullopt;
    return aliases[*found];
}

// One folder of 5,000 names for the tests that only look, made once.
class CrowdedFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        names_ = new std::vector<std::string>(CrowdedFolderNames(FolderSize, false));
        files_ = new FakeFileSystem;
        Fill(*files_, *names_);
    }
    static void TearDownTestSuite()
    {
        delete files_;
        delete names_;
    }

    static std::vector<std::string>* names_;
    static FakeFileSystem* files_;
    FakeFileSystem& files = *files_;
};

std::vector<std::string>* CrowdedFolder::names_ = nullptr;
FakeFileSystem* CrowdedFolder::files_ = nullptr;

TEST_F(CrowdedFolder, ALookupAnswersAsAliasesOverTheWholeFolder)
{
    const std::vector<ShortName> whole = DirectoryAliases(files.List("").entries);
    std::vector<std::string> aliases;
    for (const ShortName& name : whole)
        aliases.push_back(name.alias);
    std::size_t found_count = 0;
    for (const std::string& wanted : LookupQuestions(*names_, aliases, 131)) {
        SCOPED_TRACE(wanted);
        const auto expected = FindName(whole, wanted);
        const Lookup lookup = LookUp(files, wanted);
        ASSERT_EQ(lookup.error, 0);
        ASSERT_EQ(lookup.entry.has_value(), expected.has_value());
        if (!expected) {
            EXPECT_EQ(lookup.path, wanted);
            continue;
        }
        ++found_count;
        EXPECT_EQ(lookup.entry->name, whole[*expected].real_name);
        EXPECT_EQ(lookup.path, whole[*expected].real_name);
        EXPECT_EQ(lookup.alias, whole[*expected].alias);
    }
    EXPECT_GT(found_count, 140u);
}

TEST_F(CrowdedFolder, AShortNameIsFoundWithoutReadingTheFolder)
{
    struct Case {
        const char* wanted;
        std::size_t listings;
        const char* found; // the real name, or nullptr for none
    };
    const Case cases[] = {
        {"SONG0001.CMF", 0, "SONG0001.CMF"}, // its own alias, and there as itself
        {"TUNE1.CMF", 0, "TUNE1.CMF"},       // a case twin that is its own alias
        {"NOTES2", 0, "NOTES2"},
        {"song0001.cmf", 1, "SONG0001.CMF"}, // not a short name as given
        {"ABSENT.CMF", 0, nullptr},          // a short name that is not there: each spelling asked
        {"MIX1.CMF", 0, "Mix1.cmf"},         // the first of its case twins holds it
        {"tune1.cmf", 1, "tune1.cmf"},       // a real name that is not its own alias
        {"TUNE1~1.CMF", 1, "Tune1.Cmf"},     // a tail
        {"greensleeves 1.cmf", 1, "greensleeves 1.cmf"},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.wanted);
        const std::size_t before = files.Listings();
        const Lookup lookup = LookUp(files, test_case.wanted);
        EXPECT_EQ(files.Listings() - before, test_case.listings);
        ASSERT_EQ(lookup.entry.has_value(), test_case.found != nullptr);
        if (test_case.found) {
            EXPECT_EQ(lookup.entry->name, test_case.found);
        }
        const auto expected = WholeFolderAnswer(files, test_case.wanted);
        ASSERT_EQ(expected.has_value(), lookup.entry.has_value());
        if (expected) {
            EXPECT_EQ(lookup.alias, expected->alias);
        }
    }
}

TEST_F(CrowdedFolder, PatternsGetTheAliasesOfEveryNameThatMatches)
{
    const std::vector<ShortName> whole = DirectoryAliases(files.List("").entries);
    const auto matching = [](const std::vector<ShortName>& names, std::string_view pattern) {
        std::vector<std::string> found;
        for (const ShortName& name : names) {
            if (MatchesPattern(pattern, name.alias) ||
                SameNameIgnoringCase(pattern, name.real_name))
                found.push_back(name.real_name + " as " + name.alias);
        }
        return found;
    };
    // Patterns with wildcards, and plain names as ERASE and DIR take them: a short name matches
    // its alias and every real name spelt like it (case twins), a long one its truncations.
    for (const std::string_view pattern :
         {"*.ZIP", "GRE*.CMF", "*", "TUNE1.CMF", "tune2.cmf", "SONG0001.CMF", "GREEN~10.CMF",
          "NOTES3", "ABSENT.CMF", "greensleeves 1.cmf", "Tune1.Cmf"}) {
        SCOPED_TRACE(pattern);
        const std::string_view patterns[] = {pattern};
        const PatternNames listed = NamesForPatterns(files, "", patterns);
        ASSERT_EQ(listed.error, 0);
        EXPECT_EQ(matching(listed.names, pattern), matching(whole, pattern));
    }
    EXPECT_EQ(matching(whole, "TUNE1.CMF").size(), 3u);
}

TEST(FolderReadings, TheJukeboxsOwnFilesAreCheckedAndUsedWithoutReadingTheFolder)
{
    FakeFileSystem files;
    Fill(files, CrowdedFolderNames(500, false));
    Channels channels(files);
    files.Add("PLAYER.LST", "");
    const std::size_t before = files.Listings();
    EXPECT_TRUE(channels.FileExists("PLAYER.LST"));
    EXPECT_TRUE(channels.NameInUse("PLAYER.LST"));
    channels.OpenChannel(1, "PLAYER.LST", ChannelMode::Output);
    channels.WriteLine(1, "SONG0001.CMF");
    channels.CloseChannel(1);
    channels.OpenChannel(1, "PLAYER.LST", ChannelMode::Input);
    channels.CloseChannel(1);
    channels.DeleteFiles("PLAYER.LST");
    EXPECT_EQ(files.Listings(), before);
    EXPECT_FALSE(files.Has("PLAYER.LST"));

    // A name that is not there is made sure of by asking for each of its spellings...
    EXPECT_FALSE(channels.FileExists("ZEBL"));
    channels.OpenChannel(1, "ZEBL", ChannelMode::Output);
    channels.CloseChannel(1);
    EXPECT_EQ(files.Listings(), before);
    EXPECT_TRUE(files.Has("ZEBL"));

    // ...unless the folder is so small that reading it is quicker.
    FakeFileSystem small;
    Fill(small, {"A.ZIP", "b.zip", "zebl2"});
    EXPECT_FALSE(Channels(small).FileExists("ZEBL"));
    EXPECT_EQ(small.Listings(), 1u);
}

TEST(FolderReadings, DeletingByPatternReadsTheFolderOnceAndMatchesTheAliases)
{
    FakeFileSystem files;
    Fill(files, CrowdedFolderNames(FolderSize, false));
    Channels channels(files);
    // Aliases of the long names with tails of one to four digits, and names that look like them.
    constexpr std::string_view Pattern = "GRE*.CMF";
    std::size_t matching = 0;
    for (const ShortName& name : DirectoryAliases(files.List("").entries))
        if (MatchesPattern(Pattern, name.alias)) ++matching;
    ASSERT_GT(matching, 1000u);
    const std::size_t before = files.Listings();
    channels.DeleteFiles(Pattern);
    EXPECT_EQ(files.Listings(), before + 1);
    EXPECT_EQ(files.Names().size(), FolderSize - matching);
    EXPECT_FALSE(files.Has("greensleeves 1.cmf"));
    EXPECT_FALSE(files.Has("GREENS~1.CMF"));
    EXPECT_TRUE(files.Has("SONG0001.CMF"));
}

} // namespace
