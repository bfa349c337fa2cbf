// tests/tools/zip/pkunzip_test.cpp: the built pkunzip on archives made here: finding archives
// and members by any of their names, extracting all or nothing, and where its words go.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "tests/support/files.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/zip/pkunzip_runner.h"

namespace {

using Files = std::map<std::string, std::string>;

const std::string Jazz = std::string(5000, 'j') + "jazz";
const std::string LongJazz = std::string(3000, 'l') + "long";
const std::string Blues = "blues, stored";
const std::string Deep = std::string(700, 'd');
const std::string SetUid = "a song with a set-uid bit";

std::vector<ZipEntry> SongEntries()
{
    std::vector<ZipEntry> entries = {
        {"JAZZ.CMF", Jazz},
        {"Jazz Song Long.cmf", LongJazz},
        {"blues.cmf", Blues, ZipMethod::Stored},
        {"music/", ""},
        {"music/DEEP.CMF", Deep, ZipMethod::Bzip2},
        {"SETUID.CMF", SetUid},
    };
    entries.back().unix_mode = 0104755;
    return entries;
}

// A scratch area holding SONGS.ZIP; Before() is what it holds before pkunzip runs.
class SongsArea : public ScratchArea {
public:
    explicit SongsArea(const std::string& archive_name = "SONGS.ZIP")
    {
        WriteZip(Work() / archive_name, SongEntries());
        before_ = WorkFiles();
    }
    const Files& Before() const { return before_; }
    Files BeforeAnd(const Files& added) const
    {
        Files files = before_;
        files.insert(added.begin(), added.end());
        return files;
    }

private:
    Files before_;
};

std::size_t LineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct ExtractCase {
    const char* archive;
    const char* member;
    const char* file;
    const std::string& bytes;
};

TEST(Pkunzip, ExtractsAMemberByAliasOrRealNameInAnyCaseUnderItsAlias)
{
    const ExtractCase cases[] = {
        {"SONGS", "JAZZ.CMF", "JAZZ.CMF", Jazz},
        {"songs.zip", "jazz.cmf", "JAZZ.CMF", Jazz},
        {"Songs", "JAZZSO~1.CMF", "JAZZSO~1.CMF", LongJazz},
        {"SONGS", "Jazz Song Long.cmf", "JAZZSO~1.CMF", LongJazz},
        {"SONGS", "blues.cmf", "BLUES.CMF", Blues},
        {"SONGS", "music/DEEP.CMF", "DEEP.CMF", Deep},
        {"SONGS.ZIP", "deep.cmf", "DEEP.CMF", Deep},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(std::string(test_case.archive) + " " + test_case.member);
        const SongsArea area;
        const ProgramRun run = RunPkunzipIn(area.Work(), {test_case.archive, test_case.member});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(area.WorkFiles(), area.BeforeAnd({{test_case.file, test_case.bytes}}));
        EXPECT_EQ(area.OuterNames(), std::vector<std::string>{"work"});
    }
}

TEST(Pkunzip, FindsAnArchiveWithALongNameByItsAlias)
{
    const SongsArea area("My Songs.zip");
    for (const char* name : {"MYSONG~1", "mysong~1.zip", "My Songs"}) {
        SCOPED_TRACE(name);
        const ProgramRun run = RunPkunzipIn(area.Work(), {"-vn", name});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_NE(run.out.find(" JAZZ.CMF\r\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Archive:  MYSONG~1.ZIP\r\n"), std::string::npos) << run.out;
    }
}

TEST(Pkunzip, ReadsAnArchiveThroughALinkButRefusesAFifo)
{
    const SongsArea area;
    ASSERT_EQ(symlink("SONGS.ZIP", (area.Work() / "LINKED.ZIP").c_str()), 0);
    ASSERT_EQ(mkfifo((area.Work() / "PIPE.ZIP").c_str(), 0644), 0);
    const ProgramRun linked = RunPkunzipIn(area.Work(), {"-vn", "linked"});
    EXPECT_EQ(linked.exit_status, 0) << linked.err;
    EXPECT_NE(linked.out.find(" JAZZ.CMF\r\n"), std::string::npos);
    const ProgramRun pipe = RunPkunzipIn(area.Work(), {"-vn", "PIPE"});
    EXPECT_EQ(pipe.exit_status, 1);
    EXPECT_EQ(pipe.err, "pkunzip: PIPE: the archive is not a regular file\n");
}

TEST(Pkunzip, GivesAliasesAmongAllEntriesOfTheDirectoryAsTheShellDoes)
{
    // The FIFO takes the first tail, as it does in a DIR listing, so the archive is ~2.
    const ScratchArea area;
    ASSERT_EQ(mkfifo((area.Work() / "Long Name A.zip").c_str(), 0644), 0);
    WriteZip(area.Work() / "Long Name B.zip", SongEntries());
    const ProgramRun second = RunPkunzipIn(area.Work(), {"-vn", "LONGNA~2"});
    EXPECT_EQ(second.exit_status, 0) << second.err;
    EXPECT_NE(second.out.find("Archive:  LONGNA~2.ZIP\r\n"), std::string::npos) << second.out;
    const ProgramRun first = RunPkunzipIn(area.Work(), {"-vn", "LONGNA~1"});
    EXPECT_EQ(first.exit_status, 1);
}

TEST(Pkunzip, NeverReplacesAnExistingFileNorWritesThroughALink)
{
    struct ExistingCase {
        const char* name;
        bool link;
    };
    for (const auto& existing : {ExistingCase{"JAZZ.CMF", false}, ExistingCase{"jazz.cmf", false},
                                 ExistingCase{"JAZZ.CMF", true}}) {
        SCOPED_TRACE(std::string(existing.name) + (existing.link ? " (link)" : ""));
        SongsArea area;
        if (existing.link) {
            ASSERT_EQ(symlink("../OUTSIDE.CMF", (area.Work() / existing.name).c_str()), 0);
        } else {
            area.Put(existing.name, "mine");
        }
        const Files before = area.WorkFiles();
        const ProgramRun run = RunPkunzipIn(area.Work(), {"SONGS", "JAZZ.CMF"});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("JAZZ.CMF already exists"), std::string::npos) << run.err;
        EXPECT_EQ(area.WorkFiles(), before);
        EXPECT_EQ(area.OuterNames(), std::vector<std::string>{"work"});
    }
}

// A file's name holds no path: "x\JAZZ.CMF" is a name of its own (alias X_JAZZ~1.CMF), so the
// archive's JAZZ.CMF is extracted beside it and neither is mistaken for the other.
TEST(Pkunzip, TakesABackslashInAFileNameAsPartOfTheName)
{
    SongsArea area;
    area.Put("x\\JAZZ.CMF", "mine");
    const Files before = area.WorkFiles();
    const ProgramRun run = RunPkunzipIn(area.Work(), {"SONGS", "JAZZ.CMF"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    Files expected = before;
    expected["JAZZ.CMF"] = Jazz;
    EXPECT_EQ(area.WorkFiles(), expected);
}

TEST(Pkunzip, ExtractsTheOtherMembersAfterOneFailsAndReportsTheFailure)
{
    const SongsArea area;
    const ProgramRun run =
        RunPkunzipIn(area.Work(), {"SONGS", "JAZZ.CMF", "NOPE.CMF", "BLUES.CMF"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "pkunzip: SONGS.ZIP: NOPE.CMF is not in the archive\n");
    EXPECT_EQ(area.WorkFiles(), area.BeforeAnd({{"JAZZ.CMF", Jazz}, {"BLUES.CMF", Blues}}));
}

TEST(Pkunzip, RefusesAMemberOverTheSizeCapAndKeepsOneWithin)
{
    struct CapCase {
        std::vector<std::string> arguments;
        int exit_status;
        Files added;
    };
    const CapCase cases[] = {
        {{"--max-size", "5003", "SONGS", "JAZZ.CMF"}, 1, {}},
        {{"--max-size=5004", "SONGS", "JAZZ.CMF"}, 0, {{"JAZZ.CMF", Jazz}}},
        {{"--max-size=4K", "SONGS", "JAZZ.CMF", "BLUES.CMF"}, 1, {{"BLUES.CMF", Blues}}},
        {{"--max-size", "5K", "SONGS", "JAZZ.CMF"}, 0, {{"JAZZ.CMF", Jazz}}},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.arguments.front());
        const SongsArea area;
        const ProgramRun run = RunPkunzipIn(area.Work(), test_case.arguments);
        EXPECT_EQ(run.exit_status, test_case.exit_status) << run.err;
        if (test_case.exit_status != 0) {
            EXPECT_NE(run.err.find("JAZZ.CMF is larger than the size cap"), std::string::npos)
                << run.err;
        }
        EXPECT_EQ(area.WorkFiles(), area.BeforeAnd(test_case.added));
    }
}

TEST(Pkunzip, WritesAPlainFileWithoutTheSetUidBit)
{
    const SongsArea area;
    const ProgramRun run = RunPkunzipIn(area.Work(), {"SONGS", "SETUID.CMF"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    struct stat status {};
    ASSERT_EQ(lstat((area.Work() / "SETUID.CMF").c_str(), &status), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0644u & ~mask);
    EXPECT_EQ(area.WorkFiles(), area.BeforeAnd({{"SETUID.CMF", SetUid}}));
}

struct ProblemCase {
    std::vector<std::string> arguments;
    const char* message; // a part of the one line on stderr
    int exit_status = 1; // 2 for a command line that makes no sense
};

TEST(Pkunzip, ReportsEachProblemInOneLineOnStandardErrorAndFails)
{
    const ProblemCase cases[] = {
        {{}, "pkunzip: no archive named (usage: pkunzip -vn NAME", 2},
        {{"-x", "SONGS"}, "pkunzip: there is no option -x", 2},
        {{"-\x1b[2J", "SONGS"}, "pkunzip: there is no option -?[2J", 2},
        {{"-vn", "SONGS", "JAZZ.CMF"}, "-vn lists one archive", 2},
        {{"SONGS"}, "pkunzip: no member named", 2},
        {{"--max-size", "lots", "SONGS", "JAZZ.CMF"}, "--max-size needs a byte count", 2},
        {{"SONGS", "JAZZ.CMF", "--max-size"}, "--max-size wants a value", 2},
        {{"NOPE", "JAZZ.CMF"}, "pkunzip: NOPE: there is no such archive"},
        {{"-vn", "NOTZIP"}, "pkunzip: NOTZIP.ZIP: this is not a ZIP archive"},
        {{"SONGS", "NOPE.CMF"}, "pkunzip: SONGS.ZIP: NOPE.CMF is not in the archive"},
        {{"SONGS", "music"}, "music is not in the archive"},
        {{"SONGS", "BEL\aL\x1b[2J.CMF"}, "BEL?L?[2J.CMF is not in the archive"},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.message);
        SongsArea area;
        area.Put("NOTZIP.ZIP", "just text, no archive\r\n");
        const Files before = area.WorkFiles();
        const ProgramRun run = RunPkunzipIn(area.Work(), test_case.arguments);
        EXPECT_EQ(run.exit_status, test_case.exit_status);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(test_case.message), std::string::npos) << run.err;
        EXPECT_EQ(LineCount(run.err), 1u) << run.err;
        EXPECT_EQ(run.err.back(), '\n');
        EXPECT_EQ(area.WorkFiles(), before);
    }
}

TEST(Pkunzip, ListsOnStandardOutputAndAnswersHelpAndVersionThere)
{
    const SongsArea area;
    const ProgramRun listing = RunPkunzipIn(area.Work(), {"-vn", "songs"});
    EXPECT_EQ(listing.exit_status, 0);
    EXPECT_EQ(listing.err, "");
    const std::vector<std::string> lines = CrLfLines(listing.out);
    ASSERT_EQ(lines.size(), 10u) << listing.out; // five members, the directory not among them
    EXPECT_NE(lines.back().find("5 files"), std::string::npos);

    const ProgramRun help = RunPkunzipIn(area.Work(), {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("pkunzip -vn NAME"), std::string::npos);
    const ProgramRun version = RunPkunzipIn(area.Work(), {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out.rfind("pkunzip ", 0), 0u) << version.out;
    EXPECT_EQ(area.WorkFiles(), area.Before());
}

} // namespace
