// tools/compose/score_words.cpp: the words of a score's lines.
#include "tools/compose/score_words.h"

#include <algorithm>
#include <charconv>

#include "common/printable_text.h"

namespace score_parsing {
namespace {

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsNameChar(char c)
{
    return IsNameStart(c) || IsDigit(c) || c == '_' || c == '-';
}

} // namespace

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsName(std::string_view text)
{
    return !text.empty() && IsNameStart(text.front()) &&
           std::all_of(text.begin(), text.end(), IsNameChar);
}

std::string Quoted(std::string_view text)
{
    return "'" + Printable(text) + "'";
}

std::optional<int> ParseNumber(std::string_view text, int low, int high)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.size() > 6) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::vector<Word> SplitWords(std::string_view line, int first_column, bool split_brackets)
{
    std::vector<Word> words;
    std::size_t at = 0;
    while (at < line.size()) {
        if (IsBlank(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !IsBlank(line[end]))
            ++end;
        std::string_view word = line.substr(at, end - at);
        int column = first_column + static_cast<int>(at);
        if (split_brackets) {
            while (word.size() > 1 && word.front() == '[') {
                words.push_back({word.substr(0, 1), column});
                word.remove_prefix(1);
                ++column;
            }
            for (std::size_t close = word.find(']', 1); close != std::string_view::npos;
                 close = word.find(']', 1)) {
                words.push_back({word.substr(0, close), column});
                word.remove_prefix(close);
                column += static_cast<int>(close);
            }
        }
        words.push_back({word, column});
        at = end;
    }
    return words;
}

std::string_view StripComment(std::string_view line)
{
    bool quoted = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (quoted && c == '\\' && at + 1 < line.size()) {
            ++at;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '#' && !quoted && (at == 0 || IsBlank(line[at - 1]))) {
            return line.substr(0, at);
        }
    }
    return line;
}

} // namespace score_parsing
