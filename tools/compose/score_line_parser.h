// tools/compose/score_line_parser.h: the score parser's state: a score's text read line by line
// into its written music (the directives and the music lines), then timed into a Score.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compose/score.h"
#include "tools/compose/score_parser.h"
#include "tools/compose/score_words.h"
#include "tools/compose/written_music.h"

namespace score_parsing {

// Reads a score's lines into its written music; Run ends with the timing of every voice.
class Parser {
public:
    Parser(std::string_view text, std::string_view source) : text_(text), source_(source) {}

    Score Run();

private:
    [[noreturn]] void Fail(SourcePosition at, const std::string& message) const
    {
        throw ScoreError(source_, at, message);
    }
    SourcePosition At(const Word& word) const { return {line_, word.column}; }

    // The directive lines.
    void ParseLine(std::string_view raw, int line_number);
    void ExpectWords(const std::vector<Word>& words, std::size_t count, const char* usage) const;
    void ParseText(const std::vector<Word>& words, std::string_view line,
                   std::optional<std::string>& into);
    void ParseTempo(const std::vector<Word>& words);
    void ParseTime(const std::vector<Word>& words);
    void ParseNoteOff(const std::vector<Word>& words);
    void ParseRhythm(const std::vector<Word>& words);
    void ParsePatchDefinition(const std::vector<Word>& words);
    OplPatch FindPatch(const Word& word, std::string_view name) const;
    void ParseVoice(const std::vector<Word>& words);
    bool ParseVoiceSetting(const Word& word, std::string_view key, std::string_view value,
                           VoiceDeclaration& voice) const;
    int SettingValue(const Word& word, std::string_view value, int low, int high,
                     const char* message) const;
    VoiceDeclaration* FindVoice(std::string_view name);

    // The music lines.
    void ParsePhraseLine(const std::vector<Word>& words, std::string_view line);
    void ParseVoiceLine(const Word& label, std::string_view line);
    void ParseMusic(Definition& definition, std::string_view text, int first_column);
    void FinishMusicLine();
    std::vector<Item>& CurrentItems(Definition& definition);
    void ParseMusicWord(Definition& definition, const Word& word);
    void ParseModifiers(Item& item, std::string_view text, int column);
    void ParseSetting(Item& item, const Word& word);
    void ParseChord(Item& item, std::string_view text, int column);
    int ParseKey(std::string_view pitch, SourcePosition at) const;
    std::int64_t LengthOf(Definition& definition, std::string_view word, std::size_t colon,
                          int column);

    // The timing.
    Score Build(int last_line);
    void CheckVoiceCount(const Score& score) const;

    std::string_view text_;
    std::string_view source_;
    int line_ = 0;
    std::optional<std::string> title_, composer_, remarks_;
    std::optional<int> tempo_;
    TimeSignature time_;
    NoteOffStyle note_off_ = NoteOffStyle::ZeroVelocity;
    bool rhythm_mode_ = false;
    std::map<std::string, OplPatch> own_patches_;
    std::deque<VoiceDeclaration> voices_;
    std::map<std::string, Definition> phrases_;
    Definition* continuing_ = nullptr;
    std::vector<Item> open_groups_;

    friend class Expander;
};

} // namespace score_parsing
