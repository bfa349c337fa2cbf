// tests/system/program_search_test.cpp: where programs are looked for, and which file a
// command word names.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/short_names.h"
#include "system/program_search.h"

namespace {

TEST(ProgramSearch, LooksBesideTheShellThenInTheInstalledBinThenInTheAbsoluteDirectoriesOfPath)
{
    using Directories = std::vector<std::string>;
    EXPECT_EQ(ProgramDirectories("/opt/jb/libexec/jukebox", "/usr/bin:/bin"),
              (Directories{"/opt/jb/libexec/jukebox", "/opt/jb/bin", "/usr/bin", "/bin"}));
    // Empty and relative entries would mean the current directory: they are skipped.
    EXPECT_EQ(ProgramDirectories("/usr/libexec/jukebox", ".::bin:/usr/bin:./tools:"),
              (Directories{"/usr/libexec/jukebox", "/usr/bin", "/usr/bin"}));
    EXPECT_EQ(ProgramDirectories("/opt/jb/build/bin", std::nullopt),
              (Directories{"/opt/jb/build/bin", "/opt/jb/bin"}));
    EXPECT_EQ(InstalledProgramDirectory("/libexec/jukebox/"), "/bin");
    EXPECT_EQ(InstalledProgramDirectory("/jukebox"), "/bin");
    EXPECT_EQ(ProgramDirectories("", "/bin"), (Directories{"/bin"}));
}

TEST(ProgramSearch, TakesOnlyPlainWords)
{
    EXPECT_TRUE(IsProgramWord("PKUNZIP"));
    for (const char* word : {"./pkunzip", "/bin/sh", "..\\X", "bin/x", ""})
        EXPECT_FALSE(IsProgramWord(word)) << word;
}

TEST(ProgramSearch, MatchesAliasOrRealNameWithoutRegardToCaseAmongRunnableFilesOnly)
{
    const std::vector<ShortName> names =
        AssignAliases({"pkunzip", "playcmf", "cmfcompose", "notes", "Tool", "tool"});
    const std::set<std::string> runnable_names = {"pkunzip", "playcmf", "cmfcompose", "Tool",
                                                  "tool"};
    std::vector<std::string> asked;
    const auto runnable = [&](std::size_t i) {
        asked.push_back(names[i].real_name);
        return runnable_names.count(names[i].real_name) > 0;
    };
    const auto chosen = [&](const char* word) -> std::string {
        const auto found = ChooseProgram(names, word, runnable);
        return found ? names[*found].real_name : "(none)";
    };
    EXPECT_EQ(chosen("PKUNZIP"), "pkunzip");
    EXPECT_EQ(chosen("PlayCmf"), "playcmf");
    EXPECT_EQ(chosen("CMFCOM~1"), "cmfcompose"); // by its alias
    EXPECT_EQ(chosen("NOTES"), "(none)");        // not runnable
    EXPECT_EQ(chosen("tool"), "tool");           // the exact spelling wins
    EXPECT_EQ(chosen("Tool"), "Tool");
    EXPECT_EQ(chosen("PKUNZI"), "(none)");

    asked.clear();
    chosen("PLAYCMF");
    EXPECT_EQ(asked, std::vector<std::string>{"playcmf"}); // only matching names are asked about
}

} // namespace
