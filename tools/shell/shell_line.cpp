// tools/shell/shell_line.cpp: the words of a command line and its output redirection.
#include "tools/shell/shell_line.h"

#include "tools/shell/shell_error.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && !IsBlank(text[at]))
            ++at;
        if (at > start) words.emplace_back(text.substr(start, at - start));
    }
    return words;
}

} // namespace

ShellLine ParseShellLine(std::string_view line)
{
    const auto arrow = line.find('>');
    if (arrow == std::string_view::npos) return {Words(line), std::nullopt};

    std::vector<std::string> target = Words(line.substr(arrow + 1));
    ShellLine parsed{Words(line.substr(0, arrow)), std::nullopt};
    if (target.size() != 1 || target.front().find('>') != std::string::npos || parsed.words.empty())
        throw ShellError(SyntaxErrorMessage);
    parsed.output_file = std::move(target.front());
    return parsed;
}
