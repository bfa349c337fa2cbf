// tests/tools/compose/cmfcompose_test.cpp: the cmfcompose program: its files, its one-line
// errors and its exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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
        area_ = fs::temp_directory_path() / ("cmfcompose-test-" + std::to_string(getpid()));
        fs::remove_all(area_);
        fs::create_directories(area_);
    }
    void TearDown() override { fs::remove_all(area_); }

    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(area_ / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(area_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs the program in the test's folder with stdout and stderr into files, stdin from the
    // file named; its exit status.
    int Run(const std::string& arguments, const std::string& input = "/dev/null")
    {
        const std::string command = "cd '" + area_.string() + "' && '" + program_.string() + "' " +
                                    arguments + " >stdout.txt 2>stderr.txt <" + input;
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(area_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path program_, area_;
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

TEST_F(CmfcomposeProgram, RefusesBadCommandLinesInOneLineWithStatusTwo)
{
    struct Case {
        std::string arguments, message; // the line's start
        int status;
    };
    const Case cases[] = {
        {"", "cmfcompose: a score and an output, no more and no fewer (usage: cmfcompose ", 2},
        {"a b c", "cmfcompose: a score and an output, no more and no fewer (usage: ", 2},
        {"--no-such-option a b", "cmfcompose: there is no option --no-such-option (usage: ", 2},
        {"--variations 0 seed.txt .",
         "cmfcompose: --variations wants a whole number from 1 to 999, not \"0\" (usage: ", 2},
        {"--variations 3 seed.txt . --prefix TOOLONG",
         "cmfcompose: the prefix is one to five characters, so that names stay 8.3 (usage: ", 2},
        {"missing.txt SONG.CMF", "cmfcompose: cannot read missing.txt: No such file or directory\n",
         1},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.arguments);
        EXPECT_EQ(Run(test_case.arguments), test_case.status);
        const std::string err = Read("stderr.txt");
        EXPECT_EQ(err.rfind(test_case.message, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(Read("stdout.txt"), "");
    }
}

TEST_F(CmfcomposeProgram, ReadsTheScoreFromStandardInputAndWritesTheSongToStandardOutput)
{
    Write("score.txt", GoodScore);
    const std::vector<std::uint8_t> expected = ComposeCmf(GoodScore);
    const std::string song(expected.begin(), expected.end());
    EXPECT_EQ(Run("- SONG.CMF", "score.txt"), 0);
    EXPECT_EQ(Read("SONG.CMF"), song);
    EXPECT_EQ(Run("score.txt -"), 0);
    EXPECT_EQ(Read("stdout.txt"), song);
    EXPECT_EQ(Read("stderr.txt"), "");

    // A fault in a score from standard input names it so.
    Write("bad.txt", "voice v channel=1 patch=flute\nv: C4 H4\n");
    EXPECT_EQ(Run("- -", "bad.txt"), 1);
    EXPECT_EQ(Read("stderr.txt"), "standard input:2:7: unknown note 'H4'\n");
    EXPECT_EQ(Read("stdout.txt"), "");
}

TEST_F(CmfcomposeProgram, AnOutputThatCannotBeWrittenIsNamedAsGiven)
{
    Write("score.txt", GoodScore);
    EXPECT_EQ(Run("score.txt no-such-folder/SONG.CMF"), 1);
    EXPECT_EQ(Read("stderr.txt"),
              "cmfcompose: cannot write no-such-folder/SONG.CMF: No such file or directory\n");
    EXPECT_EQ(Files(), (std::set<std::string>{"score.txt", "stdout.txt", "stderr.txt"}));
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
