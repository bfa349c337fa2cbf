// tests/tools/shell/shell_test.cpp: the real jukebox-shell in a directory of its own: DIR as the
// jukebox reads it, ERASE, the output file, and which programs it runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/text.h"
#include "host/channels.h"
#include "system/posix_file_system.h"

namespace fs = std::filesystem;

namespace {

fs::path ShellProgram()
{
    const char* bin = std::getenv("JUKEBOX_BIN_DIR");
    return fs::path(bin ? bin : "bin") / "jukebox-shell";
}

// 2024-05-01 12:34 UTC, so that listing lines can be compared whole; the shell runs with TZ=UTC.
void SetFixedTime(const fs::path& path)
{
    const timespec times[2] = {{1714566840, 0}, {1714566840, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string ReadWhole(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// A fresh directory whose path holds no "ZIP", removed with everything in it at the end.
class WorkArea {
public:
    WorkArea()
    {
        for (;;) {
            std::string pattern = (fs::temp_directory_path() / "shell-test-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
            path_ = pattern;
            if (path_.string().find("ZIP") == std::string::npos) break;
            fs::remove(path_);
        }
    }
    ~WorkArea() { fs::remove_all(path_); }
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    const fs::path& Path() const { return path_; }

    void Add(const std::string& name, const std::string& bytes = "x") const
    {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        SetFixedTime(path_ / name);
    }
    void AddSized(const std::string& name, std::size_t size) const
    {
        Add(name, std::string(size, 'z'));
    }
    void AddDirectory(const std::string& name) const
    {
        fs::create_directory(path_ / name);
        SetFixedTime(path_ / name);
    }
    void AddLink(const std::string& name, const std::string& target) const
    {
        fs::create_symlink(target, path_ / name);
    }
    // A script that leaves a file named RAN-<name> in the directory it runs in.
    void AddMarkingProgram(const std::string& name) const
    {
        Add(name, "#!/bin/sh\ntouch RAN-" + name + "\n");
        fs::permissions(path_ / name, fs::perms::owner_all);
    }

    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string Contents(const std::string& name) const { return ReadWhole(path_ / name); }

private:
    fs::path path_;
};

struct ShellRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the shell in a directory with no input; its output is kept in files outside it.
ShellRun RunShellIn(const fs::path& directory, const std::vector<std::string>& arguments,
                    const std::string& path_variable = "/usr/bin:/bin")
{
    const std::string out_file = directory.string() + ".out";
    const std::string err_file = directory.string() + ".err";
    const std::string program = ShellProgram().string();
    std::vector<std::string> environment = {"PATH=" + path_variable, "TZ=UTC"};
    for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(passed))
            environment.push_back(std::string(passed) + "=" + value);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    ShellRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int wait_status = 0;
        while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadWhole(out_file);
    run.err = ReadWhole(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return run;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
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
    ShellRun Run(const std::string& line, const std::string& path_variable = "/usr/bin:/bin")
    {
        return RunShellIn(area.Path(), {"/C", line}, path_variable);
    }
    WorkArea area;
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

    const ShellRun run = Run("DIR *.cmf");
    EXPECT_EQ(run.status, 0);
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
    const ShellRun joined = RunShellIn(area.Path(), {"/c", "DIR", "*.ZIP", ">", "LIST"});
    EXPECT_EQ(joined.status, 0);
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

    const ShellRun run = Run("DIR *.ZIP > ZEBL");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ArchiveNamesAsTheJukeboxReadsThem(area.Path(), "ZEBL"),
              (std::vector<std::string>{"A", "JAZZ_B~1", "MYSONG~1", "SONGS"}));
}

TEST_F(Shell, ListsNothingButHeaderAndSummaryWhenNothingMatches)
{
    area.Add("notes.txt");
    const ShellRun run = Run("DIR *.ZIP > ZEBL");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "File not found\r\n");
    EXPECT_EQ(Lines(area.Contents("ZEBL")).size(), 4u);
    EXPECT_EQ(ArchiveNamesAsTheJukeboxReadsThem(area.Path(), "ZEBL"), std::vector<std::string>{});
}

TEST_F(Shell, ADirectoryPathHoldingZipGivesTheDesignedDirectorEntry)
{
    area.AddDirectory("ZIPS");
    const fs::path inner = area.Path() / "ZIPS";
    std::ofstream(inner / "SONGS.ZIP") << "x";
    EXPECT_EQ(RunShellIn(inner, {"/C", "DIR *.ZIP > ZEBL"}).status, 0);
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
        WorkArea fresh;
        for (const char* name :
             {"A.CMF", "AB.CMF", "jazz-long-name.cmf", "KEEP.TXT", "greensleeves.txt"}) {
            fresh.Add(name, "precious");
        }
        fresh.AddDirectory("DIR.CMF");
        fresh.AddLink("LINK.CMF", "KEEP.TXT");
        fresh.AddLink("GONE.CMF", "nowhere");
        const ShellRun run = RunShellIn(fresh.Path(), {"/C", test_case.line});
        EXPECT_EQ(run.status, test_case.status);
        EXPECT_EQ(run.err, test_case.status == 0 ? "" : "File not found\r\n");
        EXPECT_EQ(fresh.Names(), test_case.left);
        if (test_case.left.count("KEEP.TXT") > 0) {
            EXPECT_EQ(fresh.Contents("KEEP.TXT"), "precious");
        }
        EXPECT_TRUE(fs::is_symlink(fresh.Path() / "LINK.CMF"));
    }
}

TEST_F(Shell, ReplacesAnExistingOutputFileOfTheSameAliasInPlace)
{
    area.AddSized("SONGS.ZIP", 10);
    area.Add("zebl", std::string(5000, 'o'));
    struct stat before {};
    ASSERT_EQ(::stat((area.Path() / "zebl").c_str(), &before), 0);

    EXPECT_EQ(Run("DIR *.ZIP > ZEBL").status, 0);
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
        const ShellRun run = Run(line);
        EXPECT_EQ(run.status, 1);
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

    const ShellRun unknown = Run("HELLO", path_naming_here);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Bad command or file name\r\n");

    const ShellRun tool = Run("JUKEBOX-SHELL /C DIR HELLO", path_naming_here);
    EXPECT_EQ(tool.status, 0);
    EXPECT_TRUE(tool.out.starts_with(" Directory of ")) << tool.out; // the real shell ran
    EXPECT_EQ(area.Names(), (std::set<std::string>{"jukebox-shell", "hello"}));
}

TEST_F(Shell, RunsAProgramFromPathByItsNameInAnyCaseWithTheWordsAsArguments)
{
    const ShellRun run = Run("EcHo one   two > OUT.TXT");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(area.Contents("OUT.TXT"), "one two\n");
}

TEST_F(Shell, NothingInALineCanStartASecondCommand)
{
    const ShellRun run = Run("ECHO a;touch p1&&touch p2|touch p3 $(touch p4) `touch p5` \"x y\"");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "a;touch p1&&touch p2|touch p3 $(touch p4) `touch p5` \"x y\"\n");
    EXPECT_EQ(area.Names(), std::set<std::string>{});
}

TEST_F(Shell, AnUnknownCommandWritesNoOutputFile)
{
    const ShellRun run = Run("NOSUCHPROGRAM -vn SONGS > DSKFILES");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Bad command or file name\r\n");
    EXPECT_EQ(area.Names(), std::set<std::string>{});
}

TEST_F(Shell, AnswersHelpVersionAndAWrongStart)
{
    const ShellRun version = RunShellIn(area.Path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("jukebox-shell ")) << version.out;
    const ShellRun help = RunShellIn(area.Path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("/C"), std::string::npos);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"DIR"}}) {
        const ShellRun wrong = RunShellIn(area.Path(), arguments);
        EXPECT_EQ(wrong.status, 1);
        EXPECT_EQ(wrong.out, "");
        EXPECT_NE(wrong.err.find("Usage"), std::string::npos);
    }
}

} // namespace
