// tools/shell/shell_line.h: a command line taken apart into its words and its output file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ShellLine {
    std::vector<std::string> words;         // split at blanks and tabs; the first is the command
    std::optional<std::string> output_file; // the FILE of a "> FILE" that ends the line
};

// Nothing in a line has a meaning but the blanks between words and one '>' before the last
// word: no quotes, pipes, chains or variables. A '>' anywhere else, or one not followed by
// exactly one word, is a syntax error (ShellError). A line of blanks has no words.
ShellLine ParseShellLine(std::string_view line);
