// tests/system/file_system_test.cpp: which entries of a listing a DOS pattern selects, the rule
// shared by the jukebox's DeleteFiles and the shell's ERASE.
#include "system/file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One listing with an entry of every kind, each name a valid alias of its own but the long one.
const std::vector<DirectoryEntry> Listing = {
    {"SONG.CMF", EntryKind::RegularFile, false},
    {"LINK.CMF", EntryKind::RegularFile, true}, // a link to a regular file
    {"GONE.CMF", EntryKind::Missing, true},     // a dangling link
    {"TODIR.CMF", EntryKind::Directory, true},  // a link to a directory
    {"DIR.CMF", EntryKind::Directory, false},
    {"FIFO.CMF", EntryKind::Other, false},
    {".HIDDEN.CMF", EntryKind::RegularFile, false},
    {"greensleeves.cmf", EntryKind::RegularFile, false},
    {"ZEBL", EntryKind::RegularFile, false},
};

struct SelectionCase {
    std::string pattern;
    std::vector<std::string> selected;
};

TEST(PatternSelection, SelectsRegularFilesOnlyNeverALinkOrAHiddenFile)
{
    const SelectionCase cases[] = {
        {"*.CMF", {"SONG.CMF", "greensleeves.cmf"}},
        {"*.*", {"SONG.CMF", "greensleeves.cmf", "ZEBL"}},
        {"*", {"ZEBL"}},
        {"????.CMF", {"SONG.CMF"}},
        {"song.cmf", {"SONG.CMF"}},
        {"GREENS~1.CMF", {"greensleeves.cmf"}},     // by alias
        {"GreenSleeves.CMF", {"greensleeves.cmf"}}, // by real name, any case
        {"LINK.CMF", {}},
        {"GONE.CMF", {}},
        {"TODIR.CMF", {}},
        {"DIR.CMF", {}},
        {"FIFO.CMF", {}},
        {".HIDDEN.CMF", {}},
        {"NONE.CMF", {}},
    };
    const std::vector<ShortName> aliases = DirectoryAliases(Listing);
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.pattern);
        std::vector<std::string> selected;
        for (const std::size_t at : SelectedByPattern(test_case.pattern, Listing, aliases))
            selected.push_back(Listing[at].name);
        EXPECT_EQ(selected, test_case.selected);
    }
}

} // namespace
