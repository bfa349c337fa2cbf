// tools/compose/score_music.cpp: the music lines of a score: notes, chords, lengths, rests, ties,
// bar lines, groups with their moves and repeats, phrase calls and settings.
#include <algorithm>

#include "tools/compose/score_line_parser.h"

namespace score_parsing {
namespace {

constexpr int MaxSpeedTerm = 16;

} // namespace

void Parser::ParsePhraseLine(const std::vector<Word>& words, std::string_view line)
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

void Parser::ParseVoiceLine(const Word& label, std::string_view line)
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
void Parser::ParseMusic(Definition& definition, std::string_view text, int first_column)
{
    continuing_ = &definition;
    for (const Word& word : SplitWords(text, first_column, true))
        ParseMusicWord(definition, word);
}

void Parser::FinishMusicLine()
{
    if (!open_groups_.empty()) Fail(open_groups_.back().at, "'[' is never closed by ']'");
    continuing_ = nullptr;
}

std::vector<Item>& Parser::CurrentItems(Definition& definition)
{
    return open_groups_.empty() ? definition.items : open_groups_.back().items;
}

void Parser::ParseMusicWord(Definition& definition, const Word& word)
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
        if (colon != 1 && text.size() > 1) Fail(item.at, "unexpected " + Quoted(text.substr(1)));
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
void Parser::ParseModifiers(Item& item, std::string_view text, int column)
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

void Parser::ParseSetting(Item& item, const Word& word)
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
        Fail(item.at,
             "unknown setting " + Quoted(key) + " (patch, level, vel, gate, tune, mark, speed)");
    }
    item.value = key == "vel"    ? scratch.velocity
                 : key == "gate" ? scratch.gate
                 : key == "tune" ? scratch.tune
                                 : scratch.level_db;
}

void Parser::ParseChord(Item& item, std::string_view text, int column)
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
int Parser::ParseKey(std::string_view pitch, SourcePosition at) const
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
        Fail(at, "note " + Quoted(pitch) + " needs an octave, as in " + std::string(pitch) + "4");
    }
    if (next + 1 != pitch.size() || !IsDigit(pitch[next]))
        Fail(at, "unknown note " + Quoted(pitch));
    key += 12 * (pitch[next] - '0' + 1);
    if (key < 0 || key > 127) Fail(at, "note " + Quoted(pitch) + " is off the keyboard (C0 to G9)");
    return key;
}

// ":4" a quarter, ":8." a dotted eighth, ":2+8" a half tied to an eighth, ":12" an eighth
// triplet; no length keeps the definition's last one.
std::int64_t Parser::LengthOf(Definition& definition, std::string_view word, std::size_t colon,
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
            Fail({line_, column + static_cast<int>(end)}, "unexpected " + Quoted(word.substr(end)));
        }
        at = end + 1;
    } while (at <= word.size());
    definition.last_length = total;
    return total;
}

} // namespace score_parsing
