// tests/tools/shell/shell_test.cpp: the real jukebox-shell in a directory of its own: DIR as the
// jukebox reads it, ERASE, the output file, and which programs it runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "host/channels.h"
#include "system/posix_file_system.h"
#include "tests/support/answering_link.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/work_area.h"

namespace fs = std::filesystem;

namespace {

fs::path ShellProgram()
{
    return BinDir() / "jukebox-shell";
}

// 2024-05-01 12:34 UTC, so that listing lines can be compared whole; the shell runs with TZ=UTC.
void SetFixedTime(const fs::path& path)
{
    const timespec times[2] = {{1714566840, 0}, {1714566840, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A scratch directory whose path holds no "ZIP", removed with everything in it at the end.
class ShellArea {
public:
    ShellArea()
    {
        do {
            area_.emplace();
        } while (area_->Path().string().find("ZIP") != std::string::npos);
    }

    const fs::path& Path() const { return area_->Path(); }

    void Add(const std::string& name, const std::string& bytes = "x") const
    {
        area_->Write(name, bytes);
        SetFixedTime(Path() / name);
    }
    void AddSized(const std::string& name, std::size_t size) const
    {
        Add(name, std::string(size, 'z'));
    }
    void AddDirectory(const std::string& name) const
    {
        fs::create_directory(Path() / name);
        SetFixedTime(Path() / name);
    }
    void AddLink(const std::string& name, const std::string& target) const
    {
        fs::create_symlink(target, Path() / name);
    }
    // A script that leaves a file named RAN-<name> in the directory it runs in.
    void AddMarkingProgram(const std::string& name) const
    {
        Add(name, "#!/bin/sh\ntouch RAN-" + name + "\n");
        fs::permissions(Path() / name, fs::perms::owner_all);
    }

    std::set<std::string> Names() const { return area_->FileNames(); }
    std::string Contents(const std::string& name) const { return area_->Read(name); }

private:
    std::optional<WorkArea> area_;
};

// Runs the shell in a directory with no input, in an environment of only PATH and TZ.
// extra_environment: entries besides those two.
ProgramRun RunShellIn(const fs::path& directory, const std::vector<std::string>& arguments,
                      const std::string& path_variable = "/usr/bin:/bin",
                      const std::vector<std::string>& extra_environment = {})
{
    std::vector<std::string> environment = {"PATH=" + path_variable, "TZ=UTC"};
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    return RunProgram({.program = ShellProgram(),
                       .arguments = arguments,
                       .directory = directory,
                       .environment = environment,
                       .clean_environment = true});
}

// The archive names the jukebox takes from a listing: every item holding "ZIP", its first 8
// characters without trailing blanks, read up to the item at which the end shows.
std::vector<std::string> ArchiveNamesAsTheJukeboxReadsThem(const fs::path& directory,
                                                           const std::string& listing_file)
{
    PosixFileSystem files(directory.string());
    Channels channels(files);
    channels.OpenChannel(5, listing_file, ChannelMode::Input);
    std::vector<std::string> names;
    for (;;) {
        const Text item = channels.ReadItem(5);
        if (channels.AtEnd(5)) break;
        if (Search(item, "ZIP") > 0) names.push_back(TrimTrailingBlanks(Left(item, 8)));
    }
    channels.CloseChannel(5);
    return names;
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(ShellProgram())) GTEST_SKIP() << ShellProgram() << " is not built";
    }
    ProgramRun Run(const std::string& line, const std::string& path_variable = "/usr/bin:/bin")
    {
        return RunShellIn(area.Path(), {"/C", line}, path_variable);
    }
    ShellArea area;
};

TEST_F(Shell, ListsLongLowerCaseAndCollidingNamesByAliasWithTheRealNameLast)
{
    area.AddSized("greensleeves.cmf", 1500);
    area.Add("greensleeves-2.cmf", "1234567");
    area.Add("JAZZ.CMF", "");
    area.Add("jazz.cmf", "ab");
    area.Add("notes.txt");
    area.Add(".hidden.cmf");
    area.AddDirectory("Songs.cmf");
    area.AddLink("gone.cmf", "nowhere");
    area.AddLink("alias.cmf", "JAZZ.CMF");

    const ProgramRun run = Run("DIR *.cmf");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> expected = {
        " Directory of " + area.Path().string(),
        "",
        "ALIAS    CMF              0  2024-05-01  12:34  alias.cmf",
        "GREENS~1 CMF              7  2024-05-01  12:34  greensleeves-2.cmf",
        "GREENS~2 CMF          1,500  2024-05-01  12:34  greensleeves.cmf",
        "JAZZ     CMF              0  2024-05-01  12:34",
        "JAZZ~1   CMF              2  2024-05-01  12:34  jazz.cmf",
        "SONGS    CMF     <DIR>       2024-05-01  12:34  Songs.cmf",
        "        5 file(s)           1,509 bytes",
    };
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), expected.size() + 1) << run.out;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << i;
    EXPECT_TRUE(lines.back().starts_with("        1 dir(s) ")) << lines.back();
    EXPECT_TRUE(lines.back().ends_with(" bytes free")) << lines.back();
    // DOS line ends throughout: the jukebox's item reader joins lines ended by LF alone.
    EXPECT_EQ(run.out.find("\n"), run.out.find("\r\n") + 1);
}

TEST_F(Shell, TakesTheLineSplitOverSeveralArgumentsAsOne)
{
    area.AddSized("SONGS.ZIP", 100);
    const ProgramRun joined = RunShellIn(area.Path(), {"/c", "DIR", "*.ZIP", ">", "LIST"});
    EXPECT_EQ(joined.exit_status, 0);
    EXPECT_EQ(ArchiveNamesAsTheJukeboxReadsThem(area.Path(), "LIST"),
              std::vector<std::string>{"SONGS"});
}

TEST_F(Shell, GivesTheJukeboxOneNamePerArchiveWhateverTheRealNamesHold)
{
    area.AddSized("SONGS.ZIP", 12345);
    area.AddSized("My Songs, ZIP Vol. 2.ZIP", 2000);
    area.AddSized("jazz,blues.zip", 1234567);
    area.AddSized("A.ZIP", 10);
    area.Add("ZIPPY.TXT");
    area.Add("notes-ZIP.txt");

    const ProgramRun run = Run("DIR *.ZIP > ZEBL");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ArchiveNamesAsTheJukeboxReadsThem(area.Path(), "ZEBL"),
              (std::vector<std::string>{"A", "JAZZ_B~1", "MYSONG~1", "SONGS"}));
}

TEST_F(Shell, ListsNothingButHeaderAndSummaryWhenNothingMatches)
{
    area.Add("notes.txt");
    const ProgramRun run = Run("DIR *.ZIP > ZEBL");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "File not found\r\n");
    EXPECT_EQ(Lines(area.Contents("ZEBL")).size(), 4u);
    EXPECT_EQ(ArchiveNamesAsTheJukeboxReadsThem(area.Path(), "ZEBL"), std::vector<std::string>{});
}

TEST_F(Shell, ADirectoryPathHoldingZipGivesTheDesignedDirectorEntry)
{
    area.AddDirectory("ZIPS");
    const fs::path inner = area.Path() / "ZIPS";
    std::ofstream(inner / "SONGS.ZIP") << "x";
    EXPECT_EQ(RunShellIn(inner, {"/C", "DIR *.ZIP > ZEBL"}).exit_status, 0);
    EXPECT_EQ(ArchiveNamesAsTheJukeboxReadsThem(inner, "ZEBL"),
              (std::vector<std::string>{"Director", "SONGS"}));
}

struct EraseCase {
    std::string line;
    std::set<std::string> left;
    int status;
};

TEST_F(Shell, ErasesMatchingRegularFilesButNeverDirectoriesOrLinks)
{
    const EraseCase cases[] = {
        {"ERASE *.CMF", {"KEEP.TXT", "DIR.CMF", "LINK.CMF", "GONE.CMF", "greensleeves.txt"}, 0},
        {"DEL ?.CMF",
         {"KEEP.TXT", "DIR.CMF", "LINK.CMF", "GONE.CMF", "greensleeves.txt", "AB.CMF",
          "jazz-long-name.cmf"},
         0},
        {"erase greens~1.txt",
         {"KEEP.TXT", "DIR.CMF", "LINK.CMF", "GONE.CMF", "A.CMF", "AB.CMF", "jazz-long-name.cmf"},
         0},
        {"ERASE greensleeves.TXT",
         {"KEEP.TXT", "DIR.CMF", "LINK.CMF", "GONE.CMF", "A.CMF", "AB.CMF", "jazz-long-name.cmf"},
         0},
        {"ERASE *.*", {"DIR.CMF", "LINK.CMF", "GONE.CMF"}, 0},
        {"ERASE LINK.CMF",
         {"KEEP.TXT", "DIR.CMF", "LINK.CMF", "GONE.CMF", "A.CMF", "AB.CMF", "jazz-long-name.cmf",
          "greensleeves.txt"},
         1},
        {"ERASE ../*.*",
         {"KEEP.TXT", "DIR.CMF", "LINK.CMF", "GONE.CMF", "A.CMF", "AB.CMF", "jazz-long-name.cmf",
          "greensleeves.txt"},
         1},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.line);
        ShellArea fresh;
        for (const char* name :
             {"A.CMF", "AB.CMF", "jazz-long-name.cmf", "KEEP.TXT", "greensleeves.txt"}) {
            fresh.Add(name, "precious");
        }
        fresh.AddDirectory("DIR.CMF");
        fresh.AddLink("LINK.CMF", "KEEP.TXT");
        fresh.AddLink("GONE.CMF", "nowhere");
        const ProgramRun run = RunShellIn(fresh.Path(), {"/C", test_case.line});
        EXPECT_EQ(run.exit_status, test_case.status);
        EXPECT_EQ(run.err, test_case.status == 0 ? "" : "File not found\r\n");
        EXPECT_EQ(fresh.Names(), test_case.left);
        if (test_case.left.count("KEEP.TXT") > 0) {
            EXPECT_EQ(fresh.Contents("KEEP.TXT"), "precious");
        }
        EXPECT_TRUE(fs::is_symlink(fresh.Path() / "LINK.CMF"));
    }
}

// Started by the jukebox to erase one file of its own, ERASE deletes that very file only: a file
// that took its name meanwhile is another file and stays.
TEST_F(Shell, ErasesOnlyTheFileWhoseIdentityTheJukeboxHandedOver)
{
    const auto identity = [&](const char* name) {
        struct stat status {};
        EXPECT_EQ(::lstat((area.Path() / name).c_str(), &status), 0);
        return "JUKEBOX_ERASE_IDENTITY=" + std::to_string(status.st_dev) + ":" +
               std::to_string(status.st_ino);
    };
    area.Add("SONG.CMF", "extracted");
    area.Add("OTHER.CMF", "the user's own");
    const std::string song = identity("SONG.CMF");
    const std::string other = identity("OTHER.CMF");

    EXPECT_EQ(
        RunShellIn(area.Path(), {"/C", "ERASE SONG.CMF"}, "/usr/bin:/bin", {other}).exit_status, 1);
    EXPECT_EQ(area.Contents("SONG.CMF"), "extracted");
    for (const char* unreadable : {"JUKEBOX_ERASE_IDENTITY=", "JUKEBOX_ERASE_IDENTITY=x:y"}) {
        EXPECT_EQ(RunShellIn(area.Path(), {"/C", "ERASE SONG.CMF"}, "/usr/bin:/bin", {unreadable})
                      .exit_status,
                  1);
        EXPECT_EQ(area.Contents("SONG.CMF"), "extracted");
    }
    EXPECT_EQ(RunShellIn(area.Path(), {"/C", "ERASE *.CMF"}, "/usr/bin:/bin", {song}).exit_status,
              1);
    EXPECT_FALSE(fs::exists(area.Path() / "SONG.CMF"));
    EXPECT_EQ(area.Contents("OTHER.CMF"), "the user's own");
}

// Started for a jukebox that is gone by now (killed while the interpreter it started came up),
// the shell does nothing: no listing file is left with nobody to erase it.
TEST_F(Shell, DoesNothingForAJukeboxThatIsGone)
{
    area.AddSized("SONGS.ZIP", 10);
    AnsweringLink link;
    const ProgramRun alive =
        RunShellIn(area.Path(), {"/C", "DIR *.ZIP > ZEBL"}, "/usr/bin:/bin", {link.Entry()});
    EXPECT_EQ(alive.exit_status, 0) << alive.err;
    EXPECT_TRUE(fs::exists(area.Path() / "ZEBL"));
    EXPECT_EQ(link.Reported(), std::vector<std::string>{"ZEBL"}); // heard of before it was named
    fs::remove(area.Path() / "ZEBL");

    link.CloseOwnEnd(); // the jukebox is gone
    const ProgramRun gone =
        RunShellIn(area.Path(), {"/C", "DIR *.ZIP > ZEBL"}, "/usr/bin:/bin", {link.Entry()});
    EXPECT_EQ(gone.exit_status, 1);
    EXPECT_NE(gone.err.find("gone"), std::string::npos) << gone.err;
    EXPECT_FALSE(fs::exists(area.Path() / "ZEBL"));
}

// For a living jukebox, a program whose output goes to a file the shell made runs as the shell's
// child, so that the shell can look at the jukebox again after it; the program's end, or the
// failure of its start, is the shell's.
TEST_F(Shell, RunsAProgramForALivingJukeboxAsItsChildAndGivesItsEndOrItsFailedStart)
{
    WorkArea tools;
    tools.Write("ends3", "#!/bin/sh\necho \"$@\" from $(cat /proc/$PPID/comm)\nexit 3\n");
    tools.Write("broken", "\x7f\x45\x4c\x46 not really");
    tools.Write("interrupted", "#!/bin/sh\necho going\nkill -INT $$\nsleep 5\n");
    for (const char* name : {"ends3", "broken", "interrupted"})
        fs::permissions(tools.Path() / name, fs::perms::owner_all);
    AnsweringLink link;
    const std::string named = link.Entry();
    struct Case {
        const char* line;
        int exit_status;
        std::string err;
        std::string written;
        int signal = 0; // the shell ends by the signal its program ended by
    };
    for (const Case& test_case : {
             Case{"ENDS3 one two > OUT.TXT", 3, "", "one two from jukebox-shell\n"},
             Case{"BROKEN > OUT.TXT", 1, "Cannot run broken: Exec format error\r\n", ""},
             Case{"INTERRUPTED > OUT.TXT", -1, "", "going\n", SIGINT},
         }) {
        SCOPED_TRACE(test_case.line);
        const ProgramRun run = RunShellIn(area.Path(), {"/C", test_case.line},
                                          tools.Path().string() + ":/usr/bin:/bin", {named});
        EXPECT_EQ(run.exit_status, test_case.exit_status);
        EXPECT_EQ(run.signal, test_case.signal);
        EXPECT_EQ(run.err, test_case.err);
        EXPECT_EQ(area.Contents("OUT.TXT"), test_case.written);
        fs::remove(area.Path() / "OUT.TXT");
    }
}

TEST_F(Shell, ReplacesAnExistingOutputFileOfTheSameAliasInPlace)
{
    area.AddSized("SONGS.ZIP", 10);
    area.Add("zebl", std::string(5000, 'o'));
    struct stat before {};
    ASSERT_EQ(::stat((area.Path() / "zebl").c_str(), &before), 0);

    EXPECT_EQ(Run("DIR *.ZIP > ZEBL").exit_status, 0);
    EXPECT_EQ(area.Names(), (std::set<std::string>{"SONGS.ZIP", "zebl"}));
    struct stat after {};
    ASSERT_EQ(::stat((area.Path() / "zebl").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(area.Contents("zebl").find("oooo"), std::string::npos); // no tail of the old bytes
    EXPECT_EQ(ArchiveNamesAsTheJukeboxReadsThem(area.Path(), "ZEBL"),
              std::vector<std::string>{"SONGS"});
}

TEST_F(Shell, NeverWritesAnOutputFileThroughALinkOrIntoADirectory)
{
    area.Add("TARGET.TXT", "precious");
    area.AddLink("ZEBL", "TARGET.TXT");
    area.AddLink("DSKFILES", "CREATED.TXT");
    area.AddDirectory("FOLDER");
    for (const char* line : {"DIR > ZEBL", "DIR > zebl", "DIR > DSKFILES", "DIR > FOLDER",
                             "DIR > ../OUTSIDE", "DIR > *.TXT"}) {
        SCOPED_TRACE(line);
        const ProgramRun run = Run(line);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "File creation error\r\n");
    }
    EXPECT_EQ(area.Contents("TARGET.TXT"), "precious");
    EXPECT_TRUE(fs::is_symlink(area.Path() / "ZEBL"));
    EXPECT_EQ(area.Names(), (std::set<std::string>{"TARGET.TXT", "ZEBL", "DSKFILES", "FOLDER"}));
    EXPECT_FALSE(fs::exists(area.Path().parent_path() / "OUTSIDE"));
}

TEST_F(Shell, NeverRunsAProgramFromTheCurrentDirectoryEvenWhenPathNamesIt)
{
    // Named like the shell itself, which lies in the shell's own directory, and like nothing.
    area.AddMarkingProgram("jukebox-shell");
    area.AddMarkingProgram("hello");
    const std::string path_naming_here = ".::" + area.Path().string() + "/.:./:/usr/bin";

    const ProgramRun unknown = Run("HELLO", path_naming_here);
    EXPECT_EQ(unknown.exit_status, 1);
    EXPECT_EQ(unknown.err, "Bad command or file name\r\n");

    const ProgramRun tool = Run("JUKEBOX-SHELL /C DIR HELLO", path_naming_here);
    EXPECT_EQ(tool.exit_status, 0);
    EXPECT_TRUE(tool.out.starts_with(" Directory of ")) << tool.out; // the real shell ran
    EXPECT_EQ(area.Names(), (std::set<std::string>{"jukebox-shell", "hello"}));
}

TEST_F(Shell, RunsAProgramFromPathByItsNameInAnyCaseWithTheWordsAsArguments)
{
    const ProgramRun run = Run("EcHo one   two > OUT.TXT");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(area.Contents("OUT.TXT"), "one two\n");
}

TEST_F(Shell, NothingInALineCanStartASecondCommand)
{
    const ProgramRun run = Run("ECHO a;touch p1&&touch p2|touch p3 $(touch p4) `touch p5` \"x y\"");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "a;touch p1&&touch p2|touch p3 $(touch p4) `touch p5` \"x y\"\n");
    EXPECT_EQ(area.Names(), std::set<std::string>{});
}

TEST_F(Shell, AnUnknownCommandWritesNoOutputFile)
{
    const ProgramRun run = Run("NOSUCHPROGRAM -vn SONGS > DSKFILES");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Bad command or file name\r\n");
    EXPECT_EQ(area.Names(), std::set<std::string>{});
}

TEST_F(Shell, AnswersHelpVersionAndAWrongStart)
{
    const ProgramRun version = RunShellIn(area.Path(), {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_TRUE(version.out.starts_with("jukebox-shell ")) << version.out;
    const ProgramRun help = RunShellIn(area.Path(), {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("/C"), std::string::npos);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"DIR"},
          std::vector<std::string>{"-x", "/C", "DIR"}}) {
        const ProgramRun wrong = RunShellIn(area.Path(), arguments);
        EXPECT_EQ(wrong.exit_status, 2);
        EXPECT_EQ(wrong.out, "");
        EXPECT_TRUE(wrong.err.starts_with("jukebox-shell: ")) << wrong.err;
        EXPECT_TRUE(wrong.err.ends_with(" (usage: jukebox-shell /C COMMAND LINE)\n")) << wrong.err;
    }
    // After /C everything is the command line, options and all.
    const ProgramRun line = RunShellIn(area.Path(), {"/c", "--help", "-V"});
    EXPECT_EQ(line.exit_status, 1);
    EXPECT_EQ(line.err, "Bad command or file name\r\n");
}

} // namespace
