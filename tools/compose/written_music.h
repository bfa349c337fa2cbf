// tools/compose/written_music.h: a score's music as written: its signs, the definitions of voices
// and phrases that hold them, and the time signature, before phrases and repeats are expanded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/compose/score.h"

namespace score_parsing {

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

} // namespace score_parsing
