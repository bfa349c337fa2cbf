// tests/tools/compose/cmfcompose_test.cpp: the cmfcompose program: its files, its one-line
// errors and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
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
    // Runs the program in the test's folder on the words of arguments, with the file named as
    // its input, else none; its output and error are kept beside its files as stdout.txt and
    // stderr.txt. Its exit status.
    int Run(const std::string& arguments, const std::string& input_file = {})
    {
        std::vector<std::string> words;
        std::istringstream split(arguments);
        for (std::string word; split >> word;)
            words.push_back(word);
        std::optional<std::string> input;
        if (!input_file.empty()) input = area_.Read(input_file);
        const ProgramRun run = RunProgram(
            {.program = program_, .arguments = words, .directory = area_.Path(), .input = input});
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

// A title-setting escape sequence in a file name or a score word reaches the terminal as '?'s.
TEST_F(CmfcomposeProgram, ShowsControlBytesOfNamesAndWordsAsQuestionMarks)
{
    const std::string escape = "\x1b]0;T\a";
    const std::string score = "voice v channel=1 patch=flute\nv: C4 \x1b"
                              "c\n"; // ESC c resets
    Write("score" + escape + ".txt", score);
    Write("word.txt", score);
    struct Case {
        std::string arguments, message;
    };
    const Case cases[] = {
        {"X" + escape + " SONG.CMF",
         "cmfcompose: cannot read X?]0;T?: No such file or directory\n"},
        {"score" + escape + ".txt SONG.CMF", "score?]0;T?.txt:2:7: unknown note '?c'\n"},
        {"word.txt SONG.CMF", "word.txt:2:7: unknown note '?c'\n"},
        {"--variations 1 X" + escape + " .", "cmfcompose: cannot read X?]0;T?: No such file or "
                                             "directory\n"},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.message);
        EXPECT_EQ(Run(test_case.arguments), 1);
        EXPECT_EQ(Read("stderr.txt"), test_case.message);
    }
    Write("good.txt", GoodScore);
    EXPECT_EQ(Run("good.txt " + escape + "/SONG.CMF"), 1);
    EXPECT_EQ(Read("stderr.txt"),
              "cmfcompose: cannot write ?]0;T?/SONG.CMF: No such file or directory\n");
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
