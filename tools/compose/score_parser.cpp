// tools/compose/score_parser.cpp: the score syntax, line by line, and the expansion of phrases,
// groups and repeats into timed notes.
#include "tools/compose/score_parser.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <numeric>
#include <optional>
#include <set>

#include "tools/compose/cmf_encoder.h"

namespace {

constexpr int ChipVoices = 9;
constexpr int RhythmModeMelodicVoices = 6;
// With the bank this keeps a song within the 128 programs of a channel.
constexpr std::size_t MaxOwnPatches = 100;
constexpr int MaxSpeedTerm = 16;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsNameChar(char c)
{
    return IsNameStart(c) || IsDigit(c) || c == '_' || c == '-';
}

bool IsName(std::string_view text)
{
    return !text.empty() && IsNameStart(text.front()) &&
           std::all_of(text.begin(), text.end(), IsNameChar);
}

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// A whole number in [low, high], or nothing.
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

struct Word {
    std::string_view text;
    int column = 1;
};

// Words of a line, split at blanks and tabs. In music '[' and ']' stand alone even when written
// against a note or each other ("[[E4", "F4]]*2"); a ']' keeps the moves and repeats after it.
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

// Cuts a comment: '#' at the start of a word, outside a quoted string. A '#' inside a word is a
// sharp (F#4).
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

// One sign of music as written, before phrases and repeats are expanded.
struct Item {
    enum class Kind { Notes, Rest, Tie, Bar, Group, Call, Setting };
    Kind kind = Kind::Notes;
    SourcePosition at;
    std::string text;              // the word as written, for messages
    std::vector<int> keys;         // Notes
    std::int64_t length = 0;       // Notes, Rest, Tie
    std::vector<Item> items;       // Group
    std::string name;              // Call: the phrase; Setting: the key
    int transpose = 0;             // Group, Call
    int repeat = 1;                // Group, Call
    int value = 0;                 // Setting
    int divisor = 1;               // Setting "speed": value/divisor
    std::optional<OplPatch> patch; // Setting "patch"
};

// The music of one voice or phrase. A note without a length takes the one before it in the same
// definition; the first note of a definition is a quarter.
struct Definition {
    std::vector<Item> items;
    SourcePosition at;
    std::int64_t last_length = UnitsPerQuarter;
};

struct VoiceDeclaration {
    std::string name;
    SourcePosition at;
    int channel = 0;
    OplPatch patch;
    int velocity = 100;
    int gate = 90;
    int tune = 0;
    int level_db = 0;
    Definition music;
};

struct TimeSignature {
    int beats = 0;
    int unit = 4;
    std::int64_t BarUnits() const { return beats * (UnitsPerWhole / unit); }
};

// A length in whole notes, over the time signature's unit when it divides evenly ("5/8").
std::string FormatLength(std::int64_t units, int unit)
{
    std::int64_t numerator = units, denominator = UnitsPerWhole;
    if (units * unit % UnitsPerWhole == 0) {
        numerator = units * unit / UnitsPerWhole;
        denominator = unit;
    } else {
        const std::int64_t divisor = std::gcd(numerator, denominator);
        numerator /= divisor;
        denominator /= divisor;
    }
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

class Parser {
public:
    Parser(std::string_view text, std::string_view source) : text_(text), source_(source) {}

    Score Run()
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

private:
    [[noreturn]] void Fail(SourcePosition at, const std::string& message) const
    {
        throw ScoreError(source_, at, message);
    }

    void ParseLine(std::string_view raw, int line_number)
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

    SourcePosition At(const Word& word) const { return {line_, word.column}; }

    void ExpectWords(const std::vector<Word>& words, std::size_t count, const char* usage) const
    {
        if (words.size() < count)
            Fail({line_, words.back().column}, std::string("expected ") + usage);
        if (words.size() > count) Fail(At(words[count]), "unexpected " + Quoted(words[count].text));
    }

    void ParseText(const std::vector<Word>& words, std::string_view line,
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
            Fail(quote_at,
                 "the text is longer than " + std::to_string(MaxTextBytes) + " characters");
        }
        for (++at; at < line.size(); ++at) {
            if (!IsBlank(line[at])) {
                Fail({line_, static_cast<int>(at) + 1}, "unexpected text after the closing quote");
            }
        }
        into = std::move(value);
    }

    void ParseTempo(const std::vector<Word>& words)
    {
        ExpectWords(words, 2, "a tempo in quarter notes a minute, as in: tempo 120");
        if (tempo_) Fail(At(words[0]), "tempo is given twice");
        const auto tempo = ParseNumber(words[1].text, 20, 400);
        if (!tempo)
            Fail(At(words[1]), "tempo " + Quoted(words[1].text) +
                                   " is not a number of quarter notes a minute from 20 to 400");
        tempo_ = *tempo;
    }

    void ParseTime(const std::vector<Word>& words)
    {
        ExpectWords(words, 2, "a time signature, as in: time 3/4");
        if (time_.beats != 0) Fail(At(words[0]), "time is given twice");
        const std::string_view text = words[1].text;
        const std::size_t slash = text.find('/');
        const auto beats = ParseNumber(text.substr(0, slash), 1, 32);
        const auto unit = slash == std::string_view::npos
                              ? std::nullopt
                              : ParseNumber(text.substr(slash + 1), 1, 64);
        if (!beats || !unit || (*unit & (*unit - 1)) != 0) {
            Fail(At(words[1]), "time signature " + Quoted(text) + " is not like 3/4 or 6/8");
        }
        time_ = {*beats, *unit};
    }

    void ParseNoteOff(const std::vector<Word>& words)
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

    void ParseRhythm(const std::vector<Word>& words)
    {
        ExpectWords(words, 2, "on or off, as in: rhythm on");
        if (words[1].text != "on" && words[1].text != "off") {
            Fail(At(words[1]), "rhythm is on or off, not " + Quoted(words[1].text));
        }
        rhythm_mode_ = words[1].text == "on";
    }

    void ParsePatchDefinition(const std::vector<Word>& words)
    {
        constexpr const char* usage = "a name, '=' and eleven hex bytes, as in: "
                                      "patch soft = 01 01 4F 00 F2 F2 54 44 00 00 06";
        ExpectWords(words, 14, usage);
        const Word& name = words[1];
        if (!IsName(name.text)) Fail(At(name), Quoted(name.text) + " is not a name for a patch");
        if (FindBankEntry(name.text) != nullptr ||
            own_patches_.count(std::string(name.text)) != 0) {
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

    OplPatch FindPatch(const Word& word, std::string_view name) const
    {
        if (auto bank = FindBankPatch(name)) return *bank;
        if (const auto own = own_patches_.find(std::string(name)); own != own_patches_.end()) {
            return own->second;
        }
        Fail(At(word), "unknown patch " + Quoted(name) + " (cmfcompose --patches lists the bank)");
    }

    void ParseVoice(const std::vector<Word>& words)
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
            const std::string_view value = equals == std::string_view::npos
                                               ? std::string_view()
                                               : word.text.substr(equals + 1);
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
        if (voice.channel < 0)
            Fail(At(name), "voice " + Quoted(name.text) + " needs channel=1..16");
        if (!has_patch)
            Fail(At(name), "voice " + Quoted(name.text) + " needs a patch, as in patch=piano");
        for (const VoiceDeclaration& other : voices_) {
            if (other.channel == voice.channel) {
                Fail(At(name), "channel " + std::to_string(voice.channel + 1) +
                                   " is taken by voice " + Quoted(other.name));
            }
        }
        voices_.push_back(std::move(voice));
    }

    // level, vel, gate and tune: both on a voice's line and as settings within its music.
    bool ParseVoiceSetting(const Word& word, std::string_view key, std::string_view value,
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

    int SettingValue(const Word& word, std::string_view value, int low, int high,
                     const char* message) const
    {
        const auto number = ParseNumber(value, low, high);
        if (!number) Fail(At(word), message);
        return *number;
    }

    VoiceDeclaration* FindVoice(std::string_view name)
    {
        for (VoiceDeclaration& voice : voices_) {
            if (voice.name == name) return &voice;
        }
        return nullptr;
    }

    void ParsePhraseLine(const std::vector<Word>& words, std::string_view line)
    {
        if (words.size() < 2 || words[1].text.size() < 2 || words[1].text.back() != ':') {
            Fail(At(words.size() < 2 ? words[0] : words[1]),
                 "expected a name and a colon, as in: phrase theme: E4 F4 G4");
        }
        const Word& label = words[1];
        const std::string_view name = label.text.substr(0, label.text.size() - 1);
        if (!IsName(name)) Fail(At(label), Quoted(name) + " is not a name for a phrase");
        auto [phrase, added] = phrases_.try_emplace(std::string(name));
        if (added) phrase->second.at = At(label);
        const std::size_t after = static_cast<std::size_t>(label.column - 1) + label.text.size();
        ParseMusic(phrase->second, line.substr(after), static_cast<int>(after) + 1);
    }

    void ParseVoiceLine(const Word& label, std::string_view line)
    {
        const std::string_view name = label.text.substr(0, label.text.size() - 1);
        VoiceDeclaration* voice = FindVoice(name);
        if (voice == nullptr) {
            Fail(At(label), "voice " + Quoted(name) + " is not declared (as in: voice " +
                                std::string(name) + " channel=1 patch=piano)");
        }
        const std::size_t after = static_cast<std::size_t>(label.column - 1) + label.text.size();
        ParseMusic(voice->music, line.substr(after), static_cast<int>(after) + 1);
    }

    // Music continues on indented lines below; groups close within those lines.
    void ParseMusic(Definition& definition, std::string_view text, int first_column)
    {
        continuing_ = &definition;
        for (const Word& word : SplitWords(text, first_column, true))
            ParseMusicWord(definition, word);
    }

    void FinishMusicLine()
    {
        if (!open_groups_.empty()) Fail(open_groups_.back().at, "'[' is never closed by ']'");
        continuing_ = nullptr;
    }

    std::vector<Item>& CurrentItems(Definition& definition)
    {
        return open_groups_.empty() ? definition.items : open_groups_.back().items;
    }

    void ParseMusicWord(Definition& definition, const Word& word)
    {
        const std::string_view text = word.text;
        Item item;
        item.at = At(word);
        item.text = std::string(text);
        if (text == "|") {
            item.kind = Item::Kind::Bar;
        } else if (text == "[") {
            item.kind = Item::Kind::Group;
            if (open_groups_.size() == MaxGroupDepth) {
                Fail(item.at, "groups nest more than " + std::to_string(MaxGroupDepth) + " deep");
            }
            open_groups_.push_back(std::move(item));
            return;
        } else if (text.front() == ']') {
            if (open_groups_.empty()) Fail(item.at, "']' closes no group");
            item = std::move(open_groups_.back());
            open_groups_.pop_back();
            ParseModifiers(item, text.substr(1), word.column + 1);
        } else if (text.front() == '@') {
            const std::size_t end = std::min(text.find('^'), text.find('*'));
            item.kind = Item::Kind::Call;
            item.name = std::string(text.substr(1, end == std::string_view::npos ? end : end - 1));
            if (!IsName(item.name))
                Fail(item.at, Quoted(text) + " does not name a phrase, as in @theme");
            if (end != std::string_view::npos) {
                ParseModifiers(item, text.substr(end), word.column + static_cast<int>(end));
            }
        } else if (text.find('=') != std::string_view::npos) {
            ParseSetting(item, word);
        } else if (text.front() == '~' || text == "r" || text.substr(0, 2) == "r:") {
            item.kind = text.front() == '~' ? Item::Kind::Tie : Item::Kind::Rest;
            const std::size_t colon = text.find(':');
            if (colon != 1 && text.size() > 1)
                Fail(item.at, "unexpected " + Quoted(text.substr(1)));
            item.length = LengthOf(definition, text, colon, word.column);
        } else {
            item.kind = Item::Kind::Notes;
            const std::size_t colon = text.find(':');
            ParseChord(item, text.substr(0, colon), word.column);
            item.length = LengthOf(definition, text, colon, word.column);
        }
        CurrentItems(definition).push_back(std::move(item));
    }

    // ^N moves a group or phrase by N semitones, *N plays it N times.
    void ParseModifiers(Item& item, std::string_view text, int column)
    {
        bool moved = false, repeated = false;
        while (!text.empty()) {
            const char sign = text.front();
            std::size_t end = 1;
            while (end < text.size() && text[end] != '^' && text[end] != '*')
                ++end;
            const std::string_view number = text.substr(1, end - 1);
            const SourcePosition at{line_, column};
            if (sign == '^' && !moved) {
                const auto semitones = ParseNumber(number, -96, 96);
                if (!semitones)
                    Fail(at, Quoted(text.substr(0, end)) + " is not a move of -96 to 96 semitones");
                item.transpose = *semitones;
                moved = true;
            } else if (sign == '*' && !repeated) {
                const auto times = ParseNumber(number, 1, MaxRepeat);
                if (!times)
                    Fail(at, Quoted(text.substr(0, end)) + " is not a repeat of 1 to " +
                                 std::to_string(MaxRepeat) + " times");
                item.repeat = *times;
                repeated = true;
            } else {
                Fail(at, "unexpected " + Quoted(text) + " (^N moves by N semitones, *N repeats)");
            }
            text.remove_prefix(end);
            column += static_cast<int>(end);
        }
    }

    void ParseSetting(Item& item, const Word& word)
    {
        const std::size_t equals = word.text.find('=');
        const std::string_view key = word.text.substr(0, equals);
        const std::string_view value = word.text.substr(equals + 1);
        item.kind = Item::Kind::Setting;
        item.name = std::string(key);
        if (value.empty()) Fail(item.at, Quoted(word.text) + " has no value");
        if (key == "patch") {
            item.patch = FindPatch(word, value);
            return;
        }
        if (key == "speed") {
            const std::size_t slash = value.find('/');
            const auto times = ParseNumber(value.substr(0, slash), 1, MaxSpeedTerm);
            const auto divisor = slash == std::string_view::npos
                                     ? std::optional<int>(1)
                                     : ParseNumber(value.substr(slash + 1), 1, MaxSpeedTerm);
            if (!times || !divisor) {
                Fail(item.at, "speed is a ratio like 2, 3/2 or 1/2, with numbers up to " +
                                  std::to_string(MaxSpeedTerm));
            }
            item.value = *times;
            item.divisor = *divisor;
            return;
        }
        if (key == "mark") {
            item.value = SettingValue(word, value, 0, 127, "mark is a number from 0 to 127");
            return;
        }
        VoiceDeclaration scratch;
        if (!ParseVoiceSetting(word, key, value, scratch)) {
            Fail(item.at, "unknown setting " + Quoted(key) +
                              " (patch, level, vel, gate, tune, mark, speed)");
        }
        item.value = key == "vel"    ? scratch.velocity
                     : key == "gate" ? scratch.gate
                     : key == "tune" ? scratch.tune
                                     : scratch.level_db;
    }

    void ParseChord(Item& item, std::string_view text, int column)
    {
        std::size_t at = 0;
        while (true) {
            const std::size_t plus = text.find('+', at);
            const std::string_view pitch =
                text.substr(at, plus == std::string_view::npos ? plus : plus - at);
            const int key = ParseKey(pitch, {line_, column + static_cast<int>(at)});
            if (std::find(item.keys.begin(), item.keys.end(), key) != item.keys.end()) {
                Fail({line_, column + static_cast<int>(at)},
                     "the chord has " + Quoted(pitch) + " twice");
            }
            if (item.keys.size() == MaxChordNotes) {
                Fail({line_, column + static_cast<int>(at)},
                     "a chord has at most " + std::to_string(MaxChordNotes) + " notes");
            }
            item.keys.push_back(key);
            if (plus == std::string_view::npos) break;
            at = plus + 1;
        }
    }

    // C4 is middle C (key 60); a sharp is '#', a flat 'b'; octaves 0 to 9.
    int ParseKey(std::string_view pitch, SourcePosition at) const
    {
        static constexpr int LetterKeys[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
        if (pitch.empty()) Fail(at, "expected a note such as C4, a rest r, or a sign");
        const char letter = static_cast<char>(pitch.front() | 0x20);
        if (letter < 'a' || letter > 'g') Fail(at, "unknown note " + Quoted(pitch));
        int key = LetterKeys[letter - 'a'];
        std::size_t next = 1;
        if (next < pitch.size() && (pitch[next] == '#' || pitch[next] == 'b')) {
            key += pitch[next] == '#' ? 1 : -1;
            ++next;
        }
        if (next == pitch.size()) {
            Fail(at,
                 "note " + Quoted(pitch) + " needs an octave, as in " + std::string(pitch) + "4");
        }
        if (next + 1 != pitch.size() || !IsDigit(pitch[next]))
            Fail(at, "unknown note " + Quoted(pitch));
        key += 12 * (pitch[next] - '0' + 1);
        if (key < 0 || key > 127)
            Fail(at, "note " + Quoted(pitch) + " is off the keyboard (C0 to G9)");
        return key;
    }

    // ":4" a quarter, ":8." a dotted eighth, ":2+8" a half tied to an eighth, ":12" an eighth
    // triplet; no length keeps the definition's last one.
    std::int64_t LengthOf(Definition& definition, std::string_view word, std::size_t colon,
                          int column)
    {
        if (colon == std::string_view::npos) return definition.last_length;
        std::int64_t total = 0;
        std::size_t at = colon + 1;
        do {
            const SourcePosition term_at{line_, column + static_cast<int>(at)};
            std::size_t end = at;
            while (end < word.size() && IsDigit(word[end]))
                ++end;
            const auto divisor =
                ParseNumber(word.substr(at, end - at), 1, static_cast<int>(UnitsPerWhole));
            if (!divisor || UnitsPerWhole % *divisor != 0) {
                Fail(term_at, "unknown length " + Quoted(word.substr(at, end - at)) +
                                  " (1 2 4 8 16 32 64, triplets 3 6 12 24 48, dots, ties with +)");
            }
            std::int64_t part = UnitsPerWhole / *divisor, added = part;
            for (; end < word.size() && word[end] == '.'; ++end) {
                if (added % 2 != 0) Fail(term_at, "the length is too short to dot");
                added /= 2;
                part += added;
            }
            total += part;
            if (end < word.size() && word[end] != '+') {
                Fail({line_, column + static_cast<int>(end)},
                     "unexpected " + Quoted(word.substr(end)));
            }
            at = end + 1;
        } while (at <= word.size());
        definition.last_length = total;
        return total;
    }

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

// What the expansion of all voices may spend: it stops a score that would take too long or too
// much memory at the sign where it passes the limit.
struct Budget {
    std::size_t items = 0, notes = 0;
};

// Plays the written music of one voice into timed notes: phrases and groups are expanded with
// their moves and repeats; settings take effect where they stand; bar lines are checked against
// the time signature.
class Expander {
public:
    Expander(const Parser& parser, bool drum, Voice& voice, Budget& budget)
        : parser_(parser), voice_(voice), drum_(drum), budget_(budget),
          limit_(std::int64_t{MaxSongMinutes} * parser.tempo_.value_or(120) * UnitsPerQuarter)
    {
    }

    void Expand(const VoiceDeclaration& declaration)
    {
        velocity_ = declaration.velocity;
        gate_ = declaration.gate;
        patch_ = declaration.patch;
        level_db_ = declaration.level_db;
        Program();
        if (declaration.tune != 0) Tune(declaration.tune);
        Run(declaration.music.items, 0);
        voice_.end = time_;
    }

private:
    void Run(const std::vector<Item>& items, int transpose)
    {
        for (const Item& item : items) {
            if (++budget_.items > MaxExpandedItems) {
                parser_.Fail(item.at, "the score expands to more than " +
                                          std::to_string(MaxExpandedItems) + " notes and signs");
            }
            switch (item.kind) {
            case Item::Kind::Notes: Notes(item, transpose); break;
            case Item::Kind::Rest:
                tied_.clear();
                Advance(item);
                break;
            case Item::Kind::Tie: Tie(item); break;
            case Item::Kind::Bar: Bar(item); break;
            case Item::Kind::Setting: Setting(item); break;
            case Item::Kind::Group:
                for (int i = 0; i < item.repeat; ++i)
                    Run(item.items, transpose + item.transpose);
                break;
            case Item::Kind::Call: Call(item, transpose); break;
            }
        }
    }

    // The length an item takes at the voice's speed; bar lines count written lengths.
    std::int64_t Played(const Item& item) const
    {
        if (item.length * speed_.second % speed_.first != 0) {
            parser_.Fail(item.at, "this length cannot be played at speed " +
                                      std::to_string(speed_.first) + "/" +
                                      std::to_string(speed_.second) + ": it falls between units");
        }
        return item.length * speed_.second / speed_.first;
    }

    void Advance(const Item& item)
    {
        time_ += Played(item);
        written_time_ += item.length;
        if (time_ > limit_) {
            parser_.Fail(item.at, "the song would last longer than " +
                                      std::to_string(MaxSongMinutes) + " minutes");
        }
    }

    std::int64_t Sounding(std::int64_t written, int gate) const
    {
        return std::max<std::int64_t>(1, written * gate / 100);
    }

    void Notes(const Item& item, int transpose)
    {
        if (drum_ && item.keys.size() > 1) parser_.Fail(item.at, "a drum plays one note at a time");
        tied_.clear();
        for (const int written_key : item.keys) {
            const int key = written_key + transpose;
            if (key < 0 || key > 127) {
                parser_.Fail(item.at, "note " + Quoted(item.text) + " moved by " +
                                          std::to_string(transpose) +
                                          " semitones is off the keyboard");
            }
            if (++budget_.notes > MaxNotes) {
                parser_.Fail(item.at,
                             "the score has more than " + std::to_string(MaxNotes) + " notes");
            }
            tied_.push_back(voice_.notes.size());
            voice_.notes.push_back({time_, Sounding(Played(item), gate_),
                                    static_cast<std::uint8_t>(key),
                                    static_cast<std::uint8_t>(velocity_), item.at});
            written_.push_back({Played(item), gate_});
        }
        Advance(item);
    }

    void Tie(const Item& item)
    {
        if (tied_.empty()) parser_.Fail(item.at, "'~' ties nothing: it must follow a note");
        for (const std::size_t index : tied_) {
            auto& [length, gate] = written_[index];
            length += Played(item);
            voice_.notes[index].sounding = Sounding(length, gate);
        }
        Advance(item);
    }

    void Bar(const Item& item)
    {
        const TimeSignature& time = parser_.time_;
        if (time.beats == 0) return;
        const std::int64_t bar = time.BarUnits();
        const std::string signature = std::to_string(time.beats) + "/" + std::to_string(time.unit);
        if (!last_bar_) {
            if (written_time_ > bar) {
                parser_.Fail(item.at, "the first bar is " + FormatLength(written_time_, time.unit) +
                                          " long, more than a bar of " + signature);
            }
        } else if (written_time_ - *last_bar_ != bar) {
            parser_.Fail(item.at, "this bar is " +
                                      FormatLength(written_time_ - *last_bar_, time.unit) +
                                      " long, not " + signature);
        }
        last_bar_ = written_time_;
    }

    void Setting(const Item& item)
    {
        if (item.name == "patch") {
            patch_ = *item.patch;
            Program();
        } else if (item.name == "level") {
            level_db_ = item.value;
            Program();
        } else if (item.name == "mark") {
            Controller(MarkerController, item.value);
        } else if (item.name == "tune") {
            Tune(item.value);
        } else if (item.name == "speed") {
            speed_ = {item.value, item.divisor};
        } else if (item.name == "vel") {
            velocity_ = item.value;
        } else {
            gate_ = item.value;
        }
    }

    void Program()
    {
        ChannelEvent event;
        event.at = time_;
        event.kind = ChannelEvent::Kind::Program;
        event.patch = patch_;
        event.level_db = level_db_;
        voice_.events.push_back(std::move(event));
    }

    void Controller(std::uint8_t number, int value)
    {
        ChannelEvent event;
        event.at = time_;
        event.kind = ChannelEvent::Kind::Controller;
        event.controller = number;
        event.value = static_cast<std::uint8_t>(value);
        voice_.events.push_back(std::move(event));
    }

    // The file tunes a channel up and down with two controllers, each taking a size.
    void Tune(int value)
    {
        Controller(value < 0 ? TuneDownController : TuneUpController, value < 0 ? -value : value);
    }

    void Call(const Item& item, int transpose)
    {
        const auto phrase = parser_.phrases_.find(item.name);
        if (phrase == parser_.phrases_.end()) {
            parser_.Fail(item.at, "unknown phrase " + Quoted(item.name) + " (as in: phrase " +
                                      item.name + ": E4 F4 G4)");
        }
        if (std::find(calls_.begin(), calls_.end(), item.name) != calls_.end()) {
            parser_.Fail(item.at, "phrase " + Quoted(item.name) + " uses itself");
        }
        if (calls_.size() == MaxPhraseDepth) {
            parser_.Fail(item.at,
                         "phrases nest more than " + std::to_string(MaxPhraseDepth) + " deep");
        }
        calls_.push_back(item.name);
        for (int i = 0; i < item.repeat; ++i)
            Run(phrase->second.items, transpose + item.transpose);
        calls_.pop_back();
    }

    const Parser& parser_;
    Voice& voice_;
    bool drum_;
    int velocity_ = 100, gate_ = 90;
    OplPatch patch_;
    int level_db_ = 0;
    Budget& budget_;
    std::int64_t limit_;
    std::int64_t time_ = 0;
    std::int64_t written_time_ = 0;                     // time as written, before the speed
    std::pair<int, int> speed_{1, 1};                   // notes play first/second times faster
    std::vector<std::size_t> tied_;                     // the notes a '~' lengthens
    std::vector<std::pair<std::int64_t, int>> written_; // written length and gate of each note
    std::optional<std::int64_t> last_bar_;
    std::vector<std::string> calls_;
};

// The chip has nine voices (six beside the drums in rhythm mode); a note that would need one
// more is a fault of the score, where a player would cut another note short.
void Parser::CheckVoiceCount(const Score& score) const
{
    struct Change {
        std::int64_t at;
        int step; // -1 a note ends, +1 one starts: ends sort first
        const TimedNote* note;
    };
    std::vector<Change> changes;
    for (const Voice& voice : score.voices) {
        if (IsDrumVoice(score, voice)) continue;
        for (const TimedNote& note : voice.notes) {
            changes.push_back({note.start, 1, &note});
            changes.push_back({note.start + note.sounding, -1, &note});
        }
    }
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        return a.at != b.at ? a.at < b.at : a.step < b.step;
    });
    const int limit = score.rhythm_mode ? RhythmModeMelodicVoices : ChipVoices;
    int sounding = 0;
    for (const Change& change : changes) {
        sounding += change.step;
        if (sounding > limit) {
            Fail(change.note->at,
                 std::to_string(sounding) + " notes would sound at once here; the chip has " +
                     std::to_string(limit) + (score.rhythm_mode ? " beside the drums" : ""));
        }
    }
}

Score Parser::Build(int last_line)
{
    if (voices_.empty())
        Fail({1, 1}, "the score declares no voice (as in: voice melody channel=1 patch=flute)");
    Score score;
    score.title = title_.value_or("");
    score.composer = composer_.value_or("");
    score.remarks = remarks_.value_or("");
    score.tempo_bpm = tempo_.value_or(120);
    score.note_off = note_off_;
    score.rhythm_mode = rhythm_mode_;
    Budget budget;
    bool any_note = false;
    for (const VoiceDeclaration& declaration : voices_) {
        Voice voice;
        voice.name = declaration.name;
        voice.channel = declaration.channel;
        Expander(*this, IsDrumVoice(score, voice), voice, budget).Expand(declaration);
        any_note = any_note || !voice.notes.empty();
        score.voices.push_back(std::move(voice));
    }
    if (!any_note) Fail({last_line, 1}, "the score has no notes");
    CheckVoiceCount(score);
    return score;
}

} // namespace

ScoreError::ScoreError(std::string_view source, SourcePosition at,
                       const std::string& what_went_wrong)
    : std::runtime_error(std::string(source) + ":" + std::to_string(at.line) + ":" +
                         std::to_string(at.column) + ": " + what_went_wrong),
      position(at), message(what_went_wrong)
{
}

Score ParseScore(std::string_view text, std::string_view source)
{
    return Parser(text, source).Run();
}
