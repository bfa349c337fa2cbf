// tools/compose/score_timing.cpp: the written music of every voice played into timed notes, with
// the checks of bar lines, the song's length and the chip's nine voices.
#include <algorithm>
#include <numeric>

#include "common/cmf_layout.h"
#include "tools/compose/cmf_encoder.h"
#include "tools/compose/score_line_parser.h"

namespace score_parsing {
namespace {

constexpr int ChipVoices = 9;
constexpr int RhythmModeMelodicVoices = 6;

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

} // namespace

// What the expansion of all voices may spend: it stops a score that would take too long or too
// much memory at the sign where it passes the limit.
struct Budget {
    std::size_t items = 0, notes = 0;
    std::vector<OplPatch> instruments; // each one the file's instrument block will hold
};

// Plays the written music of one voice into timed notes: phrases and groups are expanded with
// their moves and repeats; settings take effect where they stand; bar lines are checked against
// the time signature.
class Expander {
public:
    Expander(const Parser& parser, bool drum, bool one_operator_drum, Voice& voice, Budget& budget)
        : parser_(parser), voice_(voice), drum_(drum), one_operator_drum_(one_operator_drum),
          budget_(budget),
          limit_(std::int64_t{MaxSongMinutes} * parser.tempo_.value_or(120) * UnitsPerQuarter)
    {
    }

    void Expand(const VoiceDeclaration& declaration)
    {
        velocity_ = declaration.velocity;
        gate_ = declaration.gate;
        patch_ = declaration.patch;
        level_db_ = declaration.level_db;
        Program(declaration.at);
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
            Program(item.at);
        } else if (item.name == "level") {
            level_db_ = item.value;
            Program(item.at);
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

    // A program change; a patch at a level not heard before takes one more of the file's
    // instruments.
    void Program(SourcePosition at)
    {
        const OplPatch instrument = InstrumentFor(patch_, level_db_, one_operator_drum_);
        if (std::find(budget_.instruments.begin(), budget_.instruments.end(), instrument) ==
            budget_.instruments.end()) {
            if (budget_.instruments.size() == CmfMostInstruments) {
                parser_.Fail(at, "the song needs more than " + std::to_string(CmfMostInstruments) +
                                     " instruments (each patch at each level is one)");
            }
            budget_.instruments.push_back(instrument);
        }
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
    bool one_operator_drum_;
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
        Expander(*this, IsDrumVoice(score, voice), PlaysOneOperatorDrum(score, voice), voice,
                 budget)
            .Expand(declaration);
        any_note = any_note || !voice.notes.empty();
        score.voices.push_back(std::move(voice));
    }
    if (!any_note) Fail({last_line, 1}, "the score has no notes");
    CheckVoiceCount(score);
    return score;
}

} // namespace score_parsing
