// tests/e2e/command_line_test.cpp: the one command-line convention of the programs, each built
// program run for real: -h/--help and -V/--version answer on stdout with status 0, and an
// argument it cannot use gives one line on stderr naming the usage, and status 2.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/work_area.h"

extern char** environ;

namespace {

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a program of the build in a scratch directory, with no input.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    WorkArea area;
    const std::string path = (BinDir() / program).string();
    const std::string out_file = (area.Path() / "out").string();
    const std::string err_file = (area.Path() / "err").string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, area.Path().c_str());
    ProgramRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int wait_status = 0;
        if (waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status))
            run.status = WEXITSTATUS(wait_status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = FileText(out_file);
    run.err = FileText(err_file);
    return run;
}

struct ConventionCase {
    std::string program;
    std::vector<std::string> version_names; // pkunzip keeps -V for its listing
    std::vector<std::string> bad_arguments;
};

const ConventionCase ConventionCases[] = {
    {"jukebox", {"-V", "--version"}, {"--no-such-option"}},
    {"jukebox", {}, {"-x"}},
    {"jukebox", {}, {"SONGS.ZIP"}},
    {"jukebox-shell", {"-V", "--version"}, {"--no-such-option"}},
    {"jukebox-shell", {}, {"DIR"}},
    {"jukebox-shell", {}, {}},
    {"pkunzip", {"--version"}, {"--no-such-option", "SONGS"}},
    {"pkunzip", {}, {"-vn"}},
    {"pkunzip", {}, {"SONGS", "--max-size"}},
    {"playcmf", {"-V", "--version"}, {"--no-such-option", "SONG"}},
    {"playcmf", {}, {}},
    {"playcmf", {}, {"--loop", "forever", "--wav", "-", "SONG"}},
    {"cmfcompose", {"-V", "--version"}, {"--no-such-option", "SCORE", "SONG.CMF"}},
    {"cmfcompose", {}, {"SCORE"}},
    {"cmfcompose", {}, {"--variations", "many", "SEED", "."}},
};

std::string Shown(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string shown = program;
    for (const auto& argument : arguments)
        shown += " " + argument;
    return shown;
}

TEST(CommandLineConvention, HelpAndVersionAnswerOnStandardOutput)
{
    for (const auto& test_case : ConventionCases) {
        for (const char* help : {"-h", "--help"}) {
            SCOPED_TRACE(Shown(test_case.program, {help}));
            const ProgramRun run = RunProgram(test_case.program, {help});
            EXPECT_EQ(run.status, 0);
            const std::string usage = "Usage: " + test_case.program;
            EXPECT_TRUE(run.out.starts_with(usage + " ") || run.out.starts_with(usage + "\n"))
                << run.out;
            EXPECT_EQ(run.err, "");
        }
        for (const auto& version : test_case.version_names) {
            SCOPED_TRACE(Shown(test_case.program, {version}));
            const ProgramRun run = RunProgram(test_case.program, {version});
            EXPECT_EQ(run.status, 0);
            EXPECT_TRUE(run.out.starts_with(test_case.program + " " JUKEBOX_VERSION)) << run.out;
            EXPECT_NE(run.out.find("\nCopyright (c) the jukebox developers\n"), std::string::npos)
                << run.out;
            EXPECT_NE(run.out.find("MIT licence"), std::string::npos) << run.out;
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(CommandLineConvention, AnArgumentItCannotUseGivesOneUsageLineAndStatusTwo)
{
    for (const auto& test_case : ConventionCases) {
        SCOPED_TRACE(Shown(test_case.program, test_case.bad_arguments));
        const ProgramRun run = RunProgram(test_case.program, test_case.bad_arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with(test_case.program + ": ")) << run.err;
        EXPECT_NE(run.err.find(" (usage: " + test_case.program + " "), std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.err.ends_with(")\n")) << run.err;
    }
}

} // namespace
