// tests/common/dos_pattern_test.cpp: DOS wildcard matching of aliases.
#include "common/dos_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PatternCase {
    std::string_view pattern, alias;
    bool matches;
};

constexpr PatternCase PatternCases[] = {
    {"*.ZIP", "SONGS.ZIP", true},
    {"*.ZIP", "SONGS.CMF", false},
    {"*.zip", "songs.zip", true},
    {"*.ZIP", "ZIP", false},
    {"*.ZIP", "SONGS.ZIPX", false},
    {"*.*", "SONGS.ZIP", true},
    {"*.*", "NOEXT", true},
    {"*", "NOEXT", true},
    {"*", "SONGS.ZIP", false},
    {"SONG?.CMF", "SONG1.CMF", true},
    {"SONG?.CMF", "SONG.CMF", true},
    {"SONG?.CMF", "SONG12.CMF", false},
    {"J?ZZ.CMF", "JAZZ.CMF", true},
    {"J?ZZ.CMF", "JZZ.CMF", false},
    {"????.ZIP", "SONGS.ZIP", false},
    {"????.ZIP", "JAZZ.ZIP", true},
    {"????.ZIP", "ABC.ZIP", true},
    {"PLAYER.LST", "PLAYER.LST", true},
    {"player.lst", "PLAYER.LST", true},
    {"PLAYER.LST", "PLAYER.LS", false},
    {"PLAYER", "PLAYER.LST", false},
    {"S*.CMF", "SONG.CMF", true},
    {"S*X.CMF", "SONG.CMF", true},
    {"S*.CMF", "TUNE.CMF", false},
    {"*.C*", "JAZZ.CMF", true},
    {"*.C?", "JAZZ.CMF", false},
    {"*.C??", "JAZZ.C", true},
    {"ZEBL", "ZEBL", true},
    {"ZEBL.", "ZEBL", true},
    {"ZEBL", "ZEBLA", false},
    {"", "ZEBL", false},
    {"*.*", "", false},
    {"GREENS~1.CMF", "GREENS~1.CMF", true},
};

TEST(DosPattern, MatchesAliasesAsDosDoes)
{
    for (const auto& test_case : PatternCases) {
        SCOPED_TRACE(std::string(test_case.pattern) + " vs " + std::string(test_case.alias));
        EXPECT_EQ(MatchesPattern(test_case.pattern, test_case.alias), test_case.matches);
    }
}

} // namespace
