// tests/common/short_names_test.cpp: the 8.3 aliases every program shows and finds files by.
#include "common/short_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

std::vector<std::string> AliasesOf(const std::vector<ShortName>& names)
{
    std::vector<std::string> aliases;
    for (const auto& entry : names)
        aliases.push_back(entry.alias);
    return aliases;
}

std::vector<std::string> AliasesOf(const std::vector<std::string>& names)
{
    return AliasesOf(AssignAliases(names));
}

struct AliasCase {
    std::vector<std::string> names;
    std::vector<std::string> aliases;
};

const AliasCase AliasCases[] = {
    {{"JAZZ.CMF"}, {"JAZZ.CMF"}},
    {{"jazz.cmf"}, {"JAZZ.CMF"}}, // lower case alone loses nothing
    {{"Songs.Zip"}, {"SONGS.ZIP"}},
    {{"greensleeves.cmf"}, {"GREENS~1.CMF"}}, // a long base
    {{"tune.midi"}, {"TUNE~1.MID"}},          // a long extension
    {{"my song.cmf"}, {"MYSONG~1.CMF"}},      // blanks dropped
    {{"a.b.c.cmf"}, {"ABC~1.CMF"}},           // all dots but the last dropped
    {{".hidden"}, {"HIDDEN~1"}},              // a leading dot dropped
    {{"x+y=z.cmf"}, {"X_Y_Z~1.CMF"}},         // characters short names may not hold
    {{"caf\xc3\xa9.cmf"}, {"CAF__~1.CMF"}},   // bytes of 128 and above
    {{"-v"}, {"_V~1"}},                       // never read as an option
    {{"-V"}, {"_V~1"}},
    {{"..."}, {"_~1"}},           // an empty base
    {{"READ.ME."}, {"README~1"}}, // the trailing dot is lost
    {{"NOEXT"}, {"NOEXT"}},
    // A file's name is read as it is: a backslash in it is no separator.
    {{"x\\A.CMF", "A.CMF"}, {"X_A~1.CMF", "A.CMF"}},
    {{"x\\ZEBL"}, {"X_ZEBL~1"}},
    {{"\\"}, {"_~1"}},
    {{"{A}~$!.#%&"}, {"{A}~$!.#%&"}}, // every special character is allowed
    {{"greensleeves.cmf", "greensleeves2.cmf"}, {"GREENS~1.CMF", "GREENS~2.CMF"}},
    // The tails follow the sorted names, not the input order.
    {{"greensleeves2.cmf", "greensleeves.cmf"}, {"GREENS~2.CMF", "GREENS~1.CMF"}},
    // A name that is its own alias keeps it, even against a name sorted before it.
    {{"Tune.cmf", "TUNE.CMF"}, {"TUNE~1.CMF", "TUNE.CMF"}},
    {{"greens~1.cmf", "GREENS~1.CMF"}, {"GREENS~2.CMF", "GREENS~1.CMF"}},
    // Case twins get distinct aliases.
    {{"TUNE.CMF", "tune.cmf", "Tune.Cmf"}, {"TUNE.CMF", "TUNE~2.CMF", "TUNE~1.CMF"}},
    {{"tune.cmf", "Tune.Cmf"}, {"TUNE~1.CMF", "TUNE.CMF"}},
};

// An archive member's path: the alias comes from its last part, after a '/' or a '\'.
const AliasCase MemberAliasCases[] = {
    {{"songs/Jazz.cmf"}, {"JAZZ.CMF"}},
    {{"songs\\JAZZ.CMF"}, {"JAZZ.CMF"}},
    {{"a/b\\c.cmf"}, {"C.CMF"}},
    {{"greensleeves.cmf"}, {"GREENS~1.CMF"}},
    // Members of the same last part in different folders.
    {{"b/JAZZ.CMF", "a/JAZZ.CMF"}, {"JAZZ~1.CMF", "JAZZ.CMF"}},
};

TEST(ShortNames, ShapesAliasesAndTheirTails)
{
    for (const auto& test_case : AliasCases) {
        SCOPED_TRACE(test_case.names.front());
        EXPECT_EQ(AliasesOf(test_case.names), test_case.aliases);
    }
}

TEST(ShortNames, MakesMemberAliasesFromTheLastPartOfThePath)
{
    for (const auto& test_case : MemberAliasCases) {
        SCOPED_TRACE(test_case.names.front());
        EXPECT_EQ(AliasesOf(AssignMemberAliases(test_case.names)), test_case.aliases);
    }
}

TEST(ShortNames, TailsGrowPastNineAndStayWithinEightCharacters)
{
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back("longsongname" + std::to_string(100 + i) + ".cmf");
    const auto aliases = AliasesOf(names);
    EXPECT_EQ(aliases[0], "LONGSO~1.CMF");
    EXPECT_EQ(aliases[8], "LONGSO~9.CMF");
    EXPECT_EQ(aliases[9], "LONGS~10.CMF");
    EXPECT_EQ(aliases[11], "LONGS~12.CMF");
}

TEST(ShortNames, TheSameSetGivesTheSameAliasesInAnyOrder)
{
    std::vector<std::string> names = {"b.cmf",
                                      "Song Number One.cmf",
                                      "song number two.cmf",
                                      "SONGNU~1.CMF",
                                      "B.CMF",
                                      "a\\b.cmf",
                                      "c.longext"};
    const auto first = AssignAliases(names);
    std::vector<std::string> reversed(names.rbegin(), names.rend());
    auto second = AssignAliases(reversed);
    std::reverse(second.begin(), second.end());
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].real_name, second[i].real_name);
        EXPECT_EQ(first[i].alias, second[i].alias) << first[i].real_name;
    }
    std::vector<std::string> aliases;
    for (const auto& entry : first) {
        EXPECT_TRUE(IsShortName(entry.alias)) << entry.alias;
        aliases.push_back(entry.alias);
    }
    std::sort(aliases.begin(), aliases.end());
    EXPECT_EQ(std::adjacent_find(aliases.begin(), aliases.end()), aliases.end());
}

TEST(ShortNames, TellsValidShortNames)
{
    const std::pair<std::string_view, bool> cases[] = {
        {"JAZZ.CMF", true}, {"A", true},         {"ABCDEFGH.ABC", true}, {"ABCDEFGHI", false},
        {"A.ABCD", false},  {"jazz.cmf", false}, {"A.B.C", false},       {"A.", false},
        {".CMF", false},    {"", false},         {"-A", false},          {"A B", false},
        {"A+B", false},     {"A~1.CMF", true},   {"\xe9", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(IsShortName(name), valid) << name;
}

TEST(ShortNames, ComparesLettersWithoutRegardToCase)
{
    EXPECT_TRUE(SameNameIgnoringCase("player.lst", "PLAYER.LST"));
    EXPECT_FALSE(SameNameIgnoringCase("PLAYER.LST", "PLAYER.LS"));
    EXPECT_FALSE(SameNameIgnoringCase("A_B", "A~B"));
    EXPECT_FALSE(SameNameIgnoringCase("\xe9", "\xc9")); // ASCII letters only
}

TEST(ShortNames, FindsByAliasOrRealNameInAnyCase)
{
    const auto entries = AssignMemberAliases(
        {"greensleeves.cmf", "TUNE.CMF", "tune.cmf", "music/Jazz.cmf", "player.lst"});
    const std::pair<std::string_view, std::optional<std::size_t>> cases[] = {
        {"GREENS~1.CMF", 0},
        {"greens~1.cmf", 0},
        {"greensleeves.cmf", 0},
        {"GreenSleeves.CMF", 0},
        {"TUNE.CMF", 1},
        {"tune.cmf", 2},
        {"TUNE~1.CMF", 2},
        {"Tune.Cmf", 1},
        {"music/Jazz.cmf", 3},
        {"jazz.cmf", 3},
        {"JAZZ.CMF", 3},
        {"PLAYER.LST", 4},
        {"greensleeves", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [wanted, index] : cases)
        EXPECT_EQ(FindName(entries, wanted), index) << wanted;
}

// Names made to compete for aliases: long names of a few shapes (so tails reach several
// digits), case twins, names that are their own alias, names that look like other names' tails,
// members in folders, odd characters and extensions.
std::vector<std::string> CompetingNames(std::mt19937& random, std::size_t count)
{
    const std::vector<std::string> stems = {"greensleeves", "GreenSleeves", "green",   "GREENS~1",
                                            "greens~12",    "tune",         "TUNE",    "Tune",
                                            "a.b",          "-dash",        "my song", "x+y",
                                            "songs/tune",   "folk\\Tune",   "~1",      "LONGS~1"};
    const std::vector<std::string> extensions = {".cmf", ".CMF",  ".Cmf", ".zip",
                                                 "",     ".midi", ".",    ".c~1"};
    std::vector<std::string> names;
    std::uniform_int_distribution<std::size_t> stem(0, stems.size() - 1);
    std::uniform_int_distribution<std::size_t> extension(0, extensions.size() - 1);
    std::uniform_int_distribution<int> number(0, 40);
    while (names.size() < count) {
        std::string name = stems[stem(random)];
        if (const int n = number(random); n < 30) name += std::to_string(n);
        name += extensions[extension(random)];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// Every question a lookup may be asked of these names: each real name, each alias, in upper and
// lower case, and names nobody has.
std::vector<std::string> QuestionsFor(const std::vector<ShortName>& entries)
{
    std::vector<std::string> questions = {"ABSENT.CMF", "absent", "", "TUNE.CMF", "GREENS~9.CMF"};
    for (const auto& entry : entries) {
        for (const std::string& name : {entry.real_name, entry.alias}) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
            questions.push_back(name);
            questions.push_back(lower);
        }
    }
    return questions;
}

// As the names of a directory, or as the member paths of an archive.
void ExpectSameAnswers(const std::vector<std::string>& names, bool member_path)
{
    const std::vector<ShortName> whole =
        member_path ? AssignMemberAliases(names) : AssignAliases(names);
    for (const std::string& wanted : QuestionsFor(whole)) {
        SCOPED_TRACE(wanted);
        // As a directory lookup keeps them: only the names of the wanted one's extension.
        std::vector<std::string> kept;
        std::vector<std::size_t> kept_positions;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (AliasExtension(names[i], member_path) != AliasExtension(wanted, member_path))
                continue;
            kept.push_back(names[i]);
            kept_positions.push_back(i);
        }
        const auto expected = FindName(whole, wanted);
        const auto found = FindAmongNames(kept, wanted, member_path);
        ASSERT_EQ(found.has_value(), expected.has_value());
        if (!expected) continue;
        EXPECT_EQ(kept_positions[found->index], *expected);
        EXPECT_EQ(found->alias, whole[*expected].alias);
        const auto found_in_all = FindAmongNames(names, wanted, member_path);
        ASSERT_TRUE(found_in_all);
        EXPECT_EQ(found_in_all->index, *expected);
    }
}

TEST(ShortNames, TheNameThatIsItsOwnAliasIsFoundWithoutAnyAlias)
{
    std::mt19937 random(12);
    // As archive members: the same last part in several folders, and names stored twice.
    std::vector<std::string> names = CompetingNames(random, 200);
    for (const char* member :
         {"b/FOLKSONG.CMF", "a/FOLKSONG.CMF", "a/FOLKSONG.CMF", "x\\JAZZ.CMF", "JAZZ.CMF"})
        names.emplace_back(member);
    const std::vector<ShortName> whole = AssignMemberAliases(names);
    std::size_t found_count = 0;
    for (const std::string& wanted : QuestionsFor(whole)) {
        SCOPED_TRACE(wanted);
        const auto own = FindOwnAlias(names, wanted);
        if (!own) continue;
        ++found_count;
        EXPECT_EQ(whole[*own].alias, wanted);
        EXPECT_EQ(FindName(whole, wanted), own);
    }
    EXPECT_GT(found_count, 20u);
    // The first a/FOLKSONG.CMF stored; a lower-case name is never its own alias.
    EXPECT_EQ(FindOwnAlias(names, "FOLKSONG.CMF"), names.size() - 4);
    EXPECT_EQ(FindOwnAlias(names, "folksong.cmf"), std::nullopt);
}

TEST(ShortNames, ALookupAmongOneKindAnswersAsTheWholeSet)
{
    std::mt19937 random(16);
    for (const std::size_t count : {5u, 40u, 150u}) {
        SCOPED_TRACE(count);
        const std::vector<std::string> names = CompetingNames(random, count);
        ExpectSameAnswers(names, false);
        ExpectSameAnswers(names, true);
    }
}

TEST(ShortNames, ALookupAmongOneKindAnswersAsTheWholeSetWhenTailsGrowLong)
{
    // 1,200 names of one shape: tails of four digits, which keep only three letters of the base,
    // so they compete with names that merely start alike, and with names that look like tails.
    std::vector<std::string> names;
    for (int i = 0; i < 1200; ++i)
        names.push_back("longsongname" + std::to_string(i) + ".cmf");
    for (const char* other : {"LON~1000.CMF", "LONG~100.CMF", "LONGS~99.CMF", "lon.cmf", "LON.CMF",
                              "lo~1.cmf", "longer.cmf", "LO.CMF", "l.cmf"})
        names.emplace_back(other);
    const std::vector<ShortName> whole = AssignAliases(names);
    for (const std::string wanted :
         {"LON~1000.CMF", "LON~1001.CMF", "LONG~100.CMF", "LONGS~99.CMF", "LON.CMF", "lon.cmf",
          "LO~1.CMF", "LONGER~1.CMF", "longsongname1199.cmf", "LO.CMF", "LON~1199.CMF"}) {
        SCOPED_TRACE(wanted);
        const auto expected = FindName(whole, wanted);
        const auto found = FindAmongNames(names, wanted);
        ASSERT_EQ(found.has_value(), expected.has_value());
        if (!expected) continue;
        EXPECT_EQ(found->index, *expected);
        EXPECT_EQ(found->alias, whole[*expected].alias);
    }
}

TEST(ShortNames, AnAliasKeepsTheExtensionItsNameIsKeptUnder)
{
    for (const auto& [name, extension] :
         std::vector<std::pair<std::string, std::string>>{{"tune.midi", "MID"},
                                                          {"a.b.c", "C"},
                                                          {"NOEXT", ""},
                                                          {".hidden", ""},
                                                          {"x.c+", "C_"},
                                                          {"folk\\song.cmf", "CMF"},
                                                          {"a.b\\c", "B_C"},
                                                          {"READ.ME.", ""}}) {
        EXPECT_EQ(AliasExtension(name), extension) << name;
        EXPECT_TRUE(HasAliasExtension(name, extension)) << name;
        EXPECT_FALSE(HasAliasExtension(name, extension + "X")) << name;
        if (!extension.empty()) {
            EXPECT_FALSE(HasAliasExtension(name, extension.substr(1))) << name;
        }
        const std::string alias = AssignAliases({name}).front().alias;
        const auto dot = alias.find('.');
        EXPECT_EQ(dot == std::string::npos ? "" : alias.substr(dot + 1), extension) << name;
    }
    // A member's alias is made from the last part of its path.
    EXPECT_EQ(AliasExtension("a.b\\c", true), "");
    EXPECT_EQ(AliasExtension("songs.old/tune.cmf", true), "CMF");
}

// A file named "x\A.CMF" is no "A.CMF": the archive's A.CMF can be extracted beside it.
TEST(ShortNames, FindsAFileOnlyByItsWholeName)
{
    const auto entries = AssignAliases({"x\\A.CMF", "x\\ZEBL"});
    const std::pair<std::string_view, std::optional<std::size_t>> cases[] = {
        {"A.CMF", std::nullopt}, {"ZEBL", std::nullopt}, {"X_A~1.CMF", 0},
        {"x\\a.cmf", 0},         {"X_ZEBL~1", 1},
    };
    for (const auto& [wanted, index] : cases)
        EXPECT_EQ(FindName(entries, wanted), index) << wanted;
}

} // namespace
