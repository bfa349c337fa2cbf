// tools/compose/score_words.h: the words of a score's lines: character classes, names, numbers,
// the split of a line into words and the cut of its comment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace score_parsing {

bool IsBlank(char c);
bool IsDigit(char c);
bool IsName(std::string_view text);
std::string Quoted(std::string_view text);

// A whole number in [low, high], or nothing.
std::optional<int> ParseNumber(std::string_view text, int low, int high);

struct Word {
    std::string_view text;
    int column = 1;
};

// Words of a line, split at blanks and tabs. In music '[' and ']' stand alone even when written
// against a note or each other ("[[E4", "F4]]*2"); a ']' keeps the moves and repeats after it.
std::vector<Word> SplitWords(std::string_view line, int first_column, bool split_brackets);

// Cuts a comment: '#' at the start of a word, outside a quoted string. A '#' inside a word is a
// sharp (F#4).
std::string_view StripComment(std::string_view line);

} // namespace score_parsing
