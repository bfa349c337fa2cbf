// tests/tools/zip/many_members_test.cpp: the built pkunzip on an archive of 30,000 members, of
// which a few hundred compete for their aliases: its listing and its extractions give the
// aliases the whole set of names gives, as when every member's alias was made at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/short_names.h"
#include "tests/support/files.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/zip/pkunzip_runner.h"

namespace {

constexpr int MemberCount = 30'000;
constexpr const char* Cp437Name = "CAF\x82 AU LAIT.CMF";

// Names that are their own alias, some in folders; long names whose tails run past one digit,
// of the bulk's extension and of another; case twins; one last part in two folders; a name in
// code page 437; one that starts with '-'; one that looks like another's tail. Each member
// holds its own name.
std::vector<std::string> MemberNames()
{
    std::vector<std::string> names = {"jazz.cmf",     "JAZZ.CMF",          "a/DUP.CMF",
                                      "b/DUP.CMF",    Cp437Name,           "-dash.cmf",
                                      "S00002~1.CMF", "Jazz Song Long.cmf"};
    char name[64];
    for (int number = 1; number <= 12; ++number) {
        std::snprintf(name, sizeof name, "Greensleeves variation %d.cmf", number);
        names.push_back(name);
    }
    for (int number = 1; number <= 4; ++number) {
        std::snprintf(name, sizeof name, "track %02d.mid", number);
        names.push_back(name);
    }
    for (int number = 1; names.size() < MemberCount; ++number) {
        if (number % 10 == 0)
            std::snprintf(name, sizeof name, "disk%d/S%05d.CMF", number / 1000, number);
        else
            std::snprintf(name, sizeof name, "S%05d.CMF", number);
        names.push_back(name);
    }
    return names;
}

TEST(PkunzipManyMembers, ListsAndExtractsEveryAliasTheWholeSetGives)
{
    const std::vector<std::string> names = MemberNames();
    std::vector<ZipEntry> entries;
    entries.reserve(names.size() + 2);
    entries.emplace_back("disk1/", "");
    entries.emplace_back("a/", "");
    for (const std::string& name : names)
        entries.emplace_back(name, name, ZipMethod::Stored);
    ScratchArea area;
    WriteZip(area.Work() / "MANY.ZIP", entries);

    // The names as the archive gives them: the one in code page 437 read as such.
    std::vector<std::string> shown = names;
    std::replace(shown.begin(), shown.end(), std::string(Cp437Name),
                 std::string("CAF\xc3\xa9 AU LAIT.CMF"));
    std::map<std::string, std::string> expected; // alias to bytes
    const std::vector<ShortName> aliases = AssignMemberAliases(shown);
    for (std::size_t at = 0; at < names.size(); ++at)
        expected.emplace(aliases[at].alias, names[at]);
    ASSERT_EQ(expected.size(), names.size());
    for (const char* alias : {"JAZZ.CMF", "JAZZ~1.CMF", "DUP.CMF", "DUP~1.CMF", "S00002~1.CMF",
                              "GREEN~12.CMF", "TRACK0~1.MID", "CAF__A~1.CMF"})
        EXPECT_TRUE(expected.contains(alias)) << alias;

    // The listing: one line a member, in alias order, each with its length.
    const ProgramRun listing = RunPkunzipIn(area.Work(), {"-vn", "MANY"});
    ASSERT_EQ(listing.exit_status, 0) << listing.err;
    const std::vector<std::string> lines = CrLfLines(listing.out);
    ASSERT_EQ(lines.size(), expected.size() + 5);
    auto line = lines.begin() + 3;
    for (const auto& [alias, bytes] : expected) {
        ASSERT_EQ(line->substr(line->rfind(' ') + 1), alias) << *line;
        EXPECT_EQ(std::stoul(*line), bytes.size()) << *line;
        ++line;
    }

    // Every member extracted in one run, each asked for by its alias.
    std::vector<std::string> arguments{"MANY"};
    for (const auto& [alias, bytes] : expected)
        arguments.push_back(alias);
    const ProgramRun extraction = RunPkunzipIn(area.Work(), arguments);
    EXPECT_EQ(extraction.exit_status, 0) << extraction.err.substr(0, 2000);
    std::map<std::string, std::string> files = area.WorkFiles();
    files.erase("MANY.ZIP");
    EXPECT_TRUE(files == expected) << files.size() << " files";
}

} // namespace
