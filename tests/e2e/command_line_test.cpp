// tests/e2e/command_line_test.cpp: the one command-line convention of the programs, each built
// program run for real: -h/--help and -V/--version answer on stdout with status 0, in lines
// that fit an 80-column terminal, and an argument it cannot use gives one line on stderr naming
// the usage, and status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/work_area.h"

namespace {

// Runs a program of the build in a scratch directory, with no input.
ProgramRun RunIn(const std::string& program, const std::vector<std::string>& arguments)
{
    const WorkArea area;
    return RunProgram(
        {.program = BinDir() / program, .arguments = arguments, .directory = area.Path()});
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

// The longest line of the text, in characters (the texts are ASCII).
std::size_t WidestLine(const std::string& text)
{
    std::size_t widest = 0, start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        widest = std::max(widest, end - start);
        start = end + 1;
    }
    return widest;
}

// Read in an 80-column terminal, a text wider than that wraps into a jumble.
constexpr std::size_t TerminalColumns = 80;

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
            const ProgramRun run = RunIn(test_case.program, {help});
            EXPECT_EQ(run.exit_status, 0);
            const std::string usage = "Usage: " + test_case.program;
            EXPECT_TRUE(run.out.starts_with(usage + " ") || run.out.starts_with(usage + "\n"))
                << run.out;
            EXPECT_LE(WidestLine(run.out), TerminalColumns) << run.out;
            EXPECT_EQ(run.err, "");
        }
        for (const auto& version : test_case.version_names) {
            SCOPED_TRACE(Shown(test_case.program, {version}));
            const ProgramRun run = RunIn(test_case.program, {version});
            EXPECT_EQ(run.exit_status, 0);
            EXPECT_TRUE(run.out.starts_with(test_case.program + " " JUKEBOX_VERSION)) << run.out;
            EXPECT_NE(run.out.find("\nCopyright (c) the jukebox developers\n"), std::string::npos)
                << run.out;
            EXPECT_NE(run.out.find("MIT licence"), std::string::npos) << run.out;
            EXPECT_LE(WidestLine(run.out), TerminalColumns) << run.out;
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(CommandLineConvention, AnArgumentItCannotUseGivesOneUsageLineAndStatusTwo)
{
    for (const auto& test_case : ConventionCases) {
        SCOPED_TRACE(Shown(test_case.program, test_case.bad_arguments));
        const ProgramRun run = RunIn(test_case.program, test_case.bad_arguments);
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with(test_case.program + ": ")) << run.err;
        EXPECT_NE(run.err.find(" (usage: " + test_case.program + " "), std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.err.ends_with(")\n")) << run.err;
    }
}

} // namespace
