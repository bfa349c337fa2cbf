// tools/compose/score_parser.cpp: a score's text read line by line: the directives (texts, tempo,
// time, note-offs, rhythm mode, patches, voices); music lines go to their definitions.
#include "tools/compose/score_parser.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "common/printable_text.h"
#include "tools/compose/score_line_parser.h"

namespace score_parsing {
namespace {

// With the bank this keeps a song within the 128 programs of a channel.
constexpr std::size_t MaxOwnPatches = 100;

} // namespace

Score Parser::Run()
{
    int line_number = 0;
    std::size_t at = 0;
    while (at <= text_.size()) {
        std::size_t end = text_.find('\n', at);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view line = text_.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ParseLine(line, ++line_number);
        at = end + 1;
    }
    FinishMusicLine();
    return Build(line_number);
}

void Parser::ParseLine(std::string_view raw, int line_number)
{
    line_ = line_number;
    const std::string_view line = StripComment(raw);
    const auto first = std::find_if_not(line.begin(), line.end(), IsBlank);
    if (first == line.end()) return; // blank lines leave a music line open for continuation
    if (first != line.begin() && continuing_ != nullptr) {
        ParseMusic(*continuing_, line, 1);
        return;
    }
    FinishMusicLine();
    const std::vector<Word> words = SplitWords(line, 1, false);
    const Word& head = words.front();
    if (head.text == "title") return ParseText(words, line, title_);
    if (head.text == "composer") return ParseText(words, line, composer_);
    if (head.text == "remarks") return ParseText(words, line, remarks_);
    if (head.text == "tempo") return ParseTempo(words);
    if (head.text == "time") return ParseTime(words);
    if (head.text == "noteoff") return ParseNoteOff(words);
    if (head.text == "rhythm") return ParseRhythm(words);
    if (head.text == "patch") return ParsePatchDefinition(words);
    if (head.text == "voice") return ParseVoice(words);
    if (head.text == "phrase") return ParsePhraseLine(words, line);
    if (head.text.size() > 1 && head.text.back() == ':') return ParseVoiceLine(head, line);
    Fail(At(head), "unknown directive " + Quoted(head.text) +
                       " (a music line starts with a voice's name and a colon)");
}

void Parser::ExpectWords(const std::vector<Word>& words, std::size_t count, const char* usage) const
{
    if (words.size() < count) Fail({line_, words.back().column}, std::string("expected ") + usage);
    if (words.size() > count) Fail(At(words[count]), "unexpected " + Quoted(words[count].text));
}

void Parser::ParseText(const std::vector<Word>& words, std::string_view line,
                       std::optional<std::string>& into)
{
    const Word& head = words.front();
    if (into) Fail(At(head), std::string(head.text) + " is given twice");
    std::size_t at = static_cast<std::size_t>(head.column - 1) + head.text.size();
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    const SourcePosition quote_at{line_, static_cast<int>(at) + 1};
    if (at >= line.size() || line[at] != '"') {
        Fail(quote_at, std::string(head.text) + " wants a text in double quotes");
    }
    std::string value;
    for (++at;; ++at) {
        if (at >= line.size()) Fail(quote_at, "the text has no closing double quote");
        char c = line[at];
        if (c == '"') break;
        if (c == '\\' && at + 1 < line.size()) c = line[++at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) {
            Fail({line_, static_cast<int>(at) + 1},
                 "texts are plain ASCII letters, digits, blanks and signs");
        }
        value.push_back(c);
    }
    if (value.size() > MaxTextBytes) {
        Fail(quote_at, "the text is longer than " + std::to_string(MaxTextBytes) + " characters");
    }
    for (++at; at < line.size(); ++at) {
        if (!IsBlank(line[at])) {
            Fail({line_, static_cast<int>(at) + 1}, "unexpected text after the closing quote");
        }
    }
    into = std::move(value);
}

void Parser::ParseTempo(const std::vector<Word>& words)
{
    ExpectWords(words, 2, "a tempo in quarter notes a minute, as in: tempo 120");
    if (tempo_) Fail(At(words[0]), "tempo is given twice");
    const auto tempo = ParseNumber(words[1].text, 20, 400);
    if (!tempo)
        Fail(At(words[1]), "tempo " + Quoted(words[1].text) +
                               " is not a number of quarter notes a minute from 20 to 400");
    tempo_ = *tempo;
}

void Parser::ParseTime(const std::vector<Word>& words)
{
    ExpectWords(words, 2, "a time signature, as in: time 3/4");
    if (time_.beats != 0) Fail(At(words[0]), "time is given twice");
    const std::string_view text = words[1].text;
    const std::size_t slash = text.find('/');
    const auto beats = ParseNumber(text.substr(0, slash), 1, 32);
    const auto unit =
        slash == std::string_view::npos ? std::nullopt : ParseNumber(text.substr(slash + 1), 1, 64);
    if (!beats || !unit || (*unit & (*unit - 1)) != 0) {
        Fail(At(words[1]), "time signature " + Quoted(text) + " is not like 3/4 or 6/8");
    }
    time_ = {*beats, *unit};
}

void Parser::ParseNoteOff(const std::vector<Word>& words)
{
    ExpectWords(words, 2, "zero or real, as in: noteoff real");
    if (words[1].text == "zero") {
        note_off_ = NoteOffStyle::ZeroVelocity;
    } else if (words[1].text == "real") {
        note_off_ = NoteOffStyle::NoteOff;
    } else {
        Fail(At(words[1]), "noteoff is zero or real, not " + Quoted(words[1].text));
    }
}

void Parser::ParseRhythm(const std::vector<Word>& words)
{
    ExpectWords(words, 2, "on or off, as in: rhythm on");
    if (words[1].text != "on" && words[1].text != "off") {
        Fail(At(words[1]), "rhythm is on or off, not " + Quoted(words[1].text));
    }
    rhythm_mode_ = words[1].text == "on";
}

void Parser::ParsePatchDefinition(const std::vector<Word>& words)
{
    constexpr const char* usage = "a name, '=' and eleven hex bytes, as in: "
                                  "patch soft = 01 01 4F 00 F2 F2 54 44 00 00 06";
    ExpectWords(words, 14, usage);
    const Word& name = words[1];
    if (!IsName(name.text)) Fail(At(name), Quoted(name.text) + " is not a name for a patch");
    if (FindBankEntry(name.text) != nullptr || own_patches_.count(std::string(name.text)) != 0) {
        Fail(At(name), "patch " + Quoted(name.text) + " exists already");
    }
    if (words[2].text != "=") Fail(At(words[2]), std::string("expected ") + usage);
    OplPatch patch{std::string(name.text), {}};
    for (std::size_t i = 0; i < patch.registers.size(); ++i) {
        const Word& byte = words[3 + i];
        unsigned value = 0;
        const char* end = byte.text.data() + byte.text.size();
        const auto result = std::from_chars(byte.text.data(), end, value, 16);
        if (byte.text.size() != 2 || result.ptr != end || result.ec != std::errc()) {
            Fail(At(byte), Quoted(byte.text) + " is not a hex byte like 4F");
        }
        patch.registers[i] = static_cast<std::uint8_t>(value);
    }
    if (own_patches_.size() == MaxOwnPatches) {
        Fail(At(name), "a score defines at most " + std::to_string(MaxOwnPatches) + " patches");
    }
    own_patches_.emplace(patch.name, patch);
}

OplPatch Parser::FindPatch(const Word& word, std::string_view name) const
{
    if (auto bank = FindBankPatch(name)) return *bank;
    if (const auto own = own_patches_.find(std::string(name)); own != own_patches_.end()) {
        return own->second;
    }
    Fail(At(word), "unknown patch " + Quoted(name) + " (cmfcompose --patches lists the bank)");
}

void Parser::ParseVoice(const std::vector<Word>& words)
{
    if (words.size() < 2)
        Fail(At(words[0]), "expected a name, as in: voice melody channel=1 patch=flute");
    const Word& name = words[1];
    if (!IsName(name.text)) Fail(At(name), Quoted(name.text) + " is not a name for a voice");
    if (FindVoice(name.text) != nullptr)
        Fail(At(name), "voice " + Quoted(name.text) + " is declared twice");
    VoiceDeclaration voice{std::string(name.text), At(name), -1, {}, 100, 90, 0, 0, {}};
    voice.music.at = At(name);
    bool has_patch = false;
    std::set<std::string_view> seen;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const Word& word = words[i];
        const std::size_t equals = word.text.find('=');
        const std::string_view key = word.text.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : word.text.substr(equals + 1);
        if (equals == std::string_view::npos || value.empty()) {
            Fail(At(word), "expected key=value, as in channel=1 or patch=flute");
        }
        if (!seen.insert(key).second) Fail(At(word), Quoted(key) + " is given twice");
        if (key == "channel") {
            const auto channel = ParseNumber(value, 1, 16);
            if (!channel) Fail(At(word), "channel is a number from 1 to 16");
            voice.channel = *channel - 1;
        } else if (key == "patch") {
            voice.patch = FindPatch(word, value);
            has_patch = true;
        } else if (!ParseVoiceSetting(word, key, value, voice)) {
            Fail(At(word), "unknown voice setting " + Quoted(key) +
                               " (channel, patch, level, vel, gate, tune)");
        }
    }
    if (voice.channel < 0) Fail(At(name), "voice " + Quoted(name.text) + " needs channel=1..16");
    if (!has_patch)
        Fail(At(name), "voice " + Quoted(name.text) + " needs a patch, as in patch=piano");
    for (const VoiceDeclaration& other : voices_) {
        if (other.channel == voice.channel) {
            Fail(At(name), "channel " + std::to_string(voice.channel + 1) + " is taken by voice " +
                               Quoted(other.name));
        }
    }
    voices_.push_back(std::move(voice));
}

// level, vel, gate and tune: both on a voice's line and as settings within its music.
bool Parser::ParseVoiceSetting(const Word& word, std::string_view key, std::string_view value,
                               VoiceDeclaration& voice) const
{
    if (key == "vel") {
        voice.velocity = SettingValue(word, value, 1, 127, "vel is a velocity from 1 to 127");
    } else if (key == "gate") {
        voice.gate = SettingValue(word, value, 1, 100,
                                  "gate is the percentage of each note that sounds, 1 to 100");
    } else if (key == "tune") {
        voice.tune =
            SettingValue(word, value, -127, 127, "tune is -127 to 127, in 1/128 of a semitone");
    } else if (key == "level") {
        voice.level_db =
            SettingValue(word, value, -40, 0, "level is 0 to -40, in dB below the patch's own");
    } else {
        return false;
    }
    return true;
}

int Parser::SettingValue(const Word& word, std::string_view value, int low, int high,
                         const char* message) const
{
    const auto number = ParseNumber(value, low, high);
    if (!number) Fail(At(word), message);
    return *number;
}

VoiceDeclaration* Parser::FindVoice(std::string_view name)
{
    for (VoiceDeclaration& voice : voices_) {
        if (voice.name == name) return &voice;
    }
    return nullptr;
}

} // namespace score_parsing

ScoreError::ScoreError(std::string_view source, SourcePosition at,
                       const std::string& what_went_wrong)
    : std::runtime_error(Printable(source) + ":" + std::to_string(at.line) + ":" +
                         std::to_string(at.column) + ": " + what_went_wrong),
      position(at), message(what_went_wrong)
{
}

Score ParseScore(std::string_view text, std::string_view source)
{
    return score_parsing::Parser(text, source).Run();
}
