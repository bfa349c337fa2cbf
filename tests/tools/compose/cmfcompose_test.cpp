// tests/tools/compose/cmfcompose_test.cpp: the cmfcompose program: its files, its one-line
// errors and its exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/program_run.h"
#include "tests/support/work_area.h"
#include "tools/compose/compose.h"

namespace {

namespace fs = std::filesystem;

class CmfcomposeProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* bin_dir = std::getenv("JUKEBOX_BIN_DIR");
        ASSERT_NE(bin_dir, nullptr) << "JUKEBOX_BIN_DIR names the folder of the programs";
        program_ = fs::path(bin_dir) / "cmfcompose";
        ASSERT_TRUE(fs::exists(program_)) << program_;
    }

    void Write(const std::string& name, const std::string& text) { area_.Write(name, text); }
    std::string Read(const std::string& name) const { return area_.Read(name); }
    // Runs the program in the test's folder on the words of arguments, with no input; its
    // output and error are kept beside its files as stdout.txt and stderr.txt. Its exit status.
    int Run(const std::string& arguments)
    {
        std::vector<std::string> words;
        std::istringstream split(arguments);
        for (std::string word; split >> word;)
            words.push_back(word);
        const ProgramRun run =
            RunProgram({.program = program_, .arguments = words, .directory = area_.Path()});
        area_.Write("stdout.txt", run.out);
        area_.Write("stderr.txt", run.err);
        return run.exit_status;
    }
    std::set<std::string> Files() const { return area_.FileNames(); }

    fs::path program_;
    WorkArea area_;
};

constexpr const char* GoodScore =
    "title \"Two notes\"\nvoice v channel=1 patch=flute\nv: C5 E5:2\n";

TEST_F(CmfcomposeProgram, WritesTheSongTheLibraryComposes)
{
    Write("score.txt", GoodScore);
    EXPECT_EQ(Run("score.txt SONG.CMF"), 0);
    const std::vector<std::uint8_t> expected = ComposeCmf(GoodScore);
    EXPECT_EQ(Read("SONG.CMF"), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(Read("stderr.txt"), "");
}

TEST_F(CmfcomposeProgram, NamesTheFaultOfABrokenScoreAndWritesNothing)
{
    Write("score.txt", "voice v channel=1 patch=flute\nv: C4 H4\n");
    EXPECT_EQ(Run("score.txt SONG.CMF"), 1);
    EXPECT_EQ(Read("stderr.txt"), "score.txt:2:7: unknown note 'H4'\n");
    EXPECT_EQ(Read("stdout.txt"), "");
    EXPECT_EQ(Files(), (std::set<std::string>{"score.txt", "stdout.txt", "stderr.txt"}));
}

TEST_F(CmfcomposeProgram, RefusesBadCommandLinesInOneLine)
{
    struct Case {
        std::string arguments, message;
    };
    const Case cases[] = {
        {"", "cmfcompose: usage: cmfcompose SCORE OUTPUT.CMF (see --help)\n"},
        {"missing.txt SONG.CMF",
         "cmfcompose: cannot read missing.txt: No such file or directory\n"},
        {"--variations 0 seed.txt .",
         "cmfcompose: the count of variations is a number from 1 to 999\n"},
        {"--variations 3 seed.txt . --prefix TOOLONG",
         "cmfcompose: the prefix is one to five characters, so that names stay 8.3\n"},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.arguments);
        EXPECT_EQ(Run(test_case.arguments), 1);
        EXPECT_EQ(Read("stderr.txt"), test_case.message);
    }
}

TEST_F(CmfcomposeProgram, WritesNumberedVariations)
{
    Write("seed.txt", GoodScore);
    EXPECT_EQ(Run("--variations 3 seed.txt . --prefix SONG"), 0);
    EXPECT_EQ(Files(), (std::set<std::string>{"seed.txt", "stdout.txt", "stderr.txt", "SONG001.CMF",
                                              "SONG002.CMF", "SONG003.CMF"}));
    EXPECT_EQ(Read("SONG002.CMF").substr(0, 4), "CTMF");
}

TEST_F(CmfcomposeProgram, HelpDescribesTheScoreSyntax)
{
    EXPECT_EQ(Run("--help"), 0);
    const std::string help = Read("stdout.txt");
    for (const char* sign : {"title", "tempo", "time", "noteoff", "rhythm", "voice", "phrase",
                             "@theme", "speed=", "level="}) {
        EXPECT_NE(help.find(sign), std::string::npos) << sign;
    }
    EXPECT_EQ(Run("--patches"), 0);
    EXPECT_NE(Read("stdout.txt").find("piano"), std::string::npos);
}

} // namespace
