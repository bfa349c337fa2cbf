// tests/common/command_line_test.cpp: the programs' shared command-line reader and error style.
#include "common/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a program would make of its arguments with the reader, as one line to compare.
std::string ReadLikeAProgram(std::vector<std::string> arguments)
{
    ArgumentReader reader(std::move(arguments));
    std::string seen;
    // Each turn takes at least one argument or throws, so the loop ends. Operand has to come last:
    // it is what refuses an option that none of the questions before it took.
    while (!reader.AtEnd()) {
        if (reader.Flag(HelpNames)) {
            seen += "help ";
        } else if (reader.Flag(VersionNames)) {
            seen += "version ";
        } else if (reader.DosSwitch('Q')) {
            seen += "quiet ";
        } else if (auto rate = reader.Option({"--rate", "-r"})) {
            // The test is for a value being present, not for its text, so "--rate=" still enters
            // this branch and shows as "rate= ".
            seen += "rate=" + *rate + " ";
        } else {
            seen += "[" + reader.Operand() + "] ";
        }
    }
    return seen;
}

// In seen each item ends with a space, the last one too, as ReadLikeAProgram writes them.
struct ReadCase {
    std::vector<std::string> arguments;
    std::string seen;
};

// The rows with "--" fix its rule: the first one vanishes and makes operands of all that follows,
// a second "--" included. DOS switches match in either case but only whole, so "/QQ" is an
// operand.
TEST(ArgumentReader, TakesFlagsOptionsAndOperandsInAnyOrder)
{
    const ReadCase cases[] = {
        {{}, ""},
        {{"-h"}, "help "},
        {{"--help", "-V", "--version"}, "help version version "},
        {{"/Q", "/q", "SONG"}, "quiet quiet [SONG] "},
        {{"/QQ", "/X"}, "[/QQ] [/X] "},
        {{"--rate", "8000", "A", "--rate=11025", "-r", "9"}, "rate=8000 [A] rate=11025 rate=9 "},
        {{"--rate="}, "rate= "},
        {{"--rate", "--help"}, "rate=--help "}, // a value is taken as it is
        {{"-"}, "[-] "},
        {{"--", "-h", "--rate", "--"}, "[-h] [--rate] [--] "},
        {{"A", "--", "/Q"}, "[A] [/Q] "},
        {{"A", "--"}, "[A] "},
        {{"--"}, ""},
    };
    for (const auto& test_case : cases) {
        std::string shown;
        for (const auto& argument : test_case.arguments)
            shown += argument + " ";
        // Names the arguments of the row in a failure's report, since all rows share one
        // expectation.
        SCOPED_TRACE(shown);
        EXPECT_EQ(ReadLikeAProgram(test_case.arguments), test_case.seen);
    }
}

TEST(ArgumentReader, AnOptionNobodyAskedAboutIsAUsageError)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-x"}, "there is no option -x"},
        {{"A", "--verbose"}, "there is no option --verbose"},
        {{"-r=9"}, "there is no option -r=9"}, // "=" belongs to long names only
        {{"--ratex=9"}, "there is no option --ratex=9"},
        {{"-\x1b]0;title\a"}, "there is no option -?]0;title?"},
        {{"--rate"}, "--rate wants a value"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(message);
        try {
            ReadLikeAProgram(arguments);
            // Reached only when nothing was thrown. It records a failure without throwing, so the
            // handler below does not swallow it.
            ADD_FAILURE() << "no UsageError";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(ArgumentReader, RestGivesWhatIsLeftUntouched)
{
    ArgumentReader reader({"/c", "pkunzip", "-vn", "--", "SONGS"});
    // A question answered with no leaves the argument in place, so the DosSwitch below still finds
    // "/c".
    EXPECT_FALSE(reader.Flag(HelpNames));
    EXPECT_TRUE(reader.DosSwitch('C'));
    // Rest gives back even the "--" that Operand would have dropped, so a command passed on keeps
    // its own arguments whole.
    EXPECT_EQ(reader.Rest(), (std::vector<std::string>{"pkunzip", "-vn", "--", "SONGS"}));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_THROW(reader.Operand(), UsageError);

    // Here "--" is the very next argument after the switch, and it must still not be taken as the
    // reader's own end of options.
    ArgumentReader ended({"/C", "--", "DIR"});
    EXPECT_TRUE(ended.DosSwitch('C'));
    EXPECT_EQ(ended.Rest(), (std::vector<std::string>{"--", "DIR"}));
}

TEST(ArgumentReader, PkunzipsVersionNameLeavesItsCapitalVAlone)
{
    ArgumentReader reader({"-V", "--version"});
    EXPECT_FALSE(reader.Flag(LongVersionName));
    // The capital V was left in place by the Flag call, so Option can claim it. It then takes the
    // next argument as the value, though that looks like an option.
    EXPECT_EQ(reader.Option({"-V"}), "--version");
}

TEST(WholeNumber, TakesOnlyAWholeNumberInItsRange)
{
    // Both ends of the range belong to it: 1 and 9 pass here, while 0 and 10 are among the refused
    // texts below.
    EXPECT_EQ(WholeNumber("--loop", "1", 1, 9), 1);
    EXPECT_EQ(WholeNumber("--loop", "9", 1, 9), 9);
    EXPECT_EQ(WholeNumber("--shift", "-3", -5, 5), -3);
    // Each refused text, and how the message shows it.
    const std::pair<std::string, std::string> refused[] = {
        {"0", "0"},
        {"10", "10"},
        {"", ""},
        {"3x", "3x"},
        {" 3", " 3"},
        {"+3", "+3"},
        {"0x3", "0x3"},
        {"99999999999999999999", "99999999999999999999"},
        {"\x1b[2J", "?[2J"},
    };
    // The 20-digit text is too large for 64 bits and must be refused, not wrapped into the range.
    // In the last row the escape character shows as "?", so a message cannot send control codes to
    // the terminal.
    for (const auto& [text, shown] : refused) {
        SCOPED_TRACE(shown);
        try {
            WholeNumber("--loop", text, 1, 9);
            ADD_FAILURE() << "no UsageError";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "--loop wants a whole number from 1 to 9, not \"" + shown + "\"");
        }
    }
}

TEST(VersionText, NamesTheProgramTheVersionAndTheLicence)
{
    EXPECT_EQ(VersionText("playcmf"),
              "playcmf " JUKEBOX_VERSION "\n"
              "Copyright (c) the jukebox developers\n"
              "Released under the MIT licence: you may use, copy, change and hand on this\n"
              "program. It comes with no warranty.\n");
    // The second argument lands on the first line, after the version and before the line break.
    // Only that beginning is compared.
    EXPECT_TRUE(VersionText("pkunzip", "(libzip 1.9.2)")
                    .starts_with("pkunzip " JUKEBOX_VERSION " (libzip 1.9.2)\n"));
}

struct CapturedFile {
    // tmpfile's file has no name to clean up and goes away when fclose, the deleter, closes it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};

    // Reading to the end leaves the position there, so a test can write more after a call, and the
    // next call gives the old text and the new together.
    std::string Text() const
    {
        std::fflush(file.get());
        std::rewind(file.get());
        std::string text;
        // c is an int so that EOF stays distinct from a byte of value 255.
        for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
            text += static_cast<char>(c);
        }
        return text;
    }
};

TEST(RunTool, GivesOneLineAndTheStatusForEachKindOfFailure)
{
    CapturedFile err;
    // The body's own return value passes through unchanged, and nothing is printed.
    EXPECT_EQ(RunTool("tool", "tool [-h] FILE", err.file.get(), [] { return 7; }), 7);
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(RunTool("tool", "tool [-h] FILE", err.file.get(),
                      []() -> int { throw UsageError("there is no option -x"); }),
              ExitUsage);
    EXPECT_EQ(RunTool("tool", "tool [-h] FILE", err.file.get(),
                      []() -> int { throw ToolError("SONGS.ZIP: no such archive"); }),
              ExitFailure);
    // Both failures went to the same file, so their lines follow each other. Only the usage error
    // carries the usage text.
    EXPECT_EQ(err.Text(), "tool: there is no option -x (usage: tool [-h] FILE)\n"
                          "tool: SONGS.ZIP: no such archive\n");
}

TEST(PrintAnswer, WritesTheAnswerOrSaysItCouldNot)
{
    CapturedFile out, err;
    EXPECT_EQ(PrintAnswer("tool", "Usage: tool\n", out.file.get(), err.file.get()), ExitSuccess);
    EXPECT_EQ(out.Text(), "Usage: tool\n");

    // /dev/full opens like a file but refuses what is written with "No space left on device". The
    // stream is buffered, so the refusal may show only when it is flushed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> full(std::fopen("/dev/full", "w"),
                                                         &std::fclose);
    // A host without the device skips only this half; the expectations above have already run. The
    // empty pointer does not call fclose.
    if (full == nullptr) GTEST_SKIP() << "no /dev/full to write to";
    EXPECT_EQ(PrintAnswer("tool", "Usage: tool\n", full.get(), err.file.get()), ExitFailure);
    EXPECT_EQ(err.Text(), "tool: cannot write to standard output: No space left on device\n");
}

} // namespace
