// tests/tools/shell/shell_line_test.cpp: how a command line falls into words and an output file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/shell/shell_error.h"
#include "tools/shell/shell_line.h"

namespace {

struct LineCase {
    std::string line;
    std::vector<std::string> words;
    std::optional<std::string> output_file;
};

TEST(ShellLine, SplitsAtBlanksAndTakesOneOutputFileAtTheEnd)
{
    const LineCase cases[] = {
        {"DIR *.ZIP > ZEBL", {"DIR", "*.ZIP"}, "ZEBL"},
        {"PKUNZIP -vn SONGS > DSKFILES", {"PKUNZIP", "-vn", "SONGS"}, "DSKFILES"},
        {"PKUNZIP SONGS JAZZ.CMF", {"PKUNZIP", "SONGS", "JAZZ.CMF"}, std::nullopt},
        {"  PLAYCMF \t /Q   JAZZ  ", {"PLAYCMF", "/Q", "JAZZ"}, std::nullopt},
        {"DIR>ZEBL", {"DIR"}, "ZEBL"},
        {"DIR >   zebl   ", {"DIR"}, "zebl"},
        // Nothing else has a meaning: quotes, pipes, chains and variables are plain characters.
        {"ECHO \"a b\" | x && y ; $HOME `z`",
         {"ECHO", "\"a", "b\"", "|", "x", "&&", "y", ";", "$HOME", "`z`"},
         std::nullopt},
        {"", {}, std::nullopt},
        {"   ", {}, std::nullopt},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.line);
        const ShellLine parsed = ParseShellLine(test_case.line);
        EXPECT_EQ(parsed.words, test_case.words);
        EXPECT_EQ(parsed.output_file, test_case.output_file);
    }
}

TEST(ShellLine, RefusesEveryOtherUseOfTheArrow)
{
    for (const char* line :
         {"DIR >", "DIR > A B", "DIR >> ZEBL", "DIR > A > B", "> ZEBL", "ECHO a>b c", "  >  "}) {
        SCOPED_TRACE(line);
        try {
            ParseShellLine(line);
            ADD_FAILURE() << "no syntax error";
        } catch (const ShellError& error) {
            EXPECT_EQ(error.message, SyntaxErrorMessage);
        }
    }
}

} // namespace
