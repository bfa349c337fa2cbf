// tools/compose/score.h: a score after parsing: timed notes and channel events per voice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/compose/patch_bank.h"

// Score time runs in units of 1/96 of a quarter note, so that whole notes down to 64ths and
// triplets of every one of them fall on whole units.
constexpr std::int64_t UnitsPerQuarter = 96;
constexpr std::int64_t UnitsPerWhole = 4 * UnitsPerQuarter;

struct SourcePosition {
    int line = 0;   // 1-based
    int column = 0; // 1-based, in bytes
};

// How a note ends in the event stream: "9n kk 00" (a note-on of velocity zero, which lets running
// status carry on) or a real note-off "8n kk 40".
enum class NoteOffStyle { ZeroVelocity, NoteOff };

struct TimedNote {
    std::int64_t start = 0;    // units from the start of the song
    std::int64_t sounding = 0; // units the key is held (the written length times the gate)
    std::uint8_t key = 60;     // MIDI key number, 60 is middle C
    std::uint8_t velocity = 100;
    SourcePosition at;
};

// A program change (the voice's patch) or a controller, at a point of the voice's time line.
struct ChannelEvent {
    enum class Kind { Program, Controller };
    std::int64_t at = 0;
    Kind kind = Kind::Program;
    OplPatch patch;              // Program: the patch as written, and the voice's level
    int level_db = 0;            // Program: 0 or below, by which the patch sounds softer
    std::uint8_t controller = 0; // Controller: number and value
    std::uint8_t value = 0;
};

struct Voice {
    std::string name;
    int channel = 0; // 0..15 in the file; scores count 1..16
    std::vector<TimedNote> notes;
    std::vector<ChannelEvent> events;
    std::int64_t end = 0; // units: the end of the voice's last note or rest
};

struct Score {
    std::string title, composer, remarks;
    int tempo_bpm = 120; // quarter notes per minute
    NoteOffStyle note_off = NoteOffStyle::ZeroVelocity;
    bool rhythm_mode = false;
    std::vector<Voice> voices;

    std::int64_t Length() const; // units: where the longest voice ends
    double Seconds() const;      // the length at the score's tempo
};

// In rhythm mode the channels 12..16 (11..15 in the file) play the five drums.
constexpr int FirstDrumChannel = 11;
bool IsDrumVoice(const Score& score, const Voice& voice);
