// tools/compose/score_parser.h: reads the text of a score into timed notes per voice.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/compose/score.h"

// A fault in a score, at the place it was found. what() is "source:line:column: message".
class ScoreError : public std::runtime_error {
public:
    ScoreError(std::string_view source, SourcePosition at, const std::string& message);
    SourcePosition position;
    std::string message;
};

// The limits a score must keep: the chip's voices are checked note by note, these bound the work.
constexpr int MaxSongMinutes = 30;
constexpr std::size_t MaxExpandedItems = 2'000'000;
constexpr std::size_t MaxNotes = 500'000;
constexpr std::size_t MaxChordNotes = 9;
constexpr std::size_t MaxGroupDepth = 32;
constexpr int MaxRepeat = 999;
constexpr int MaxPhraseDepth = 32;
constexpr std::size_t MaxTextBytes = 200;

// Parses a whole score; source names it in error messages (usually the file's path).
Score ParseScore(std::string_view text, std::string_view source);
