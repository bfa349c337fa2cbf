// tools/player/creative_song.h: our sequencer for Creative Music Files: MIDI-like events onto the
// nine channels of an OPL2 chip, or six and the five drums in rhythm mode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tools/player/music_events.h"
#include "tools/player/song_player.h"

class CreativeSong final : public SongPlayer {
public:
    // song must be a parsed Creative Music File and outlive the player; Update wants it checked.
    CreativeSong(const SongFile& song, Copl& opl);
    // With no chip at all: only the keys are followed, as KeyHeld tells them, and nothing else
    // of the chip's is worked out (no instrument, no pitch). For the check before a song sounds.
    explicit CreativeSong(const SongFile& song);

    bool Update() override;
    double RefreshHz() const override;
    int VoiceInstrument(int voice) const override;

    // One event on the chip, as Update plays it: the check that reads a song before it sounds
    // feeds its events one by one.
    void PlayEvent(const MusicEvent& event);
    // Whether a key is held: a melodic channel's key-on bit, or a drum's in rhythm mode.
    bool KeyHeld() const;

private:
    struct MidiChannel {
        int patch = 0;
        int pitch_bend = 8192; // 0..16383, one semitone either way
        int transpose = 0;     // in 1/256 semitone, from controllers 68h and 69h
        int last_note_on = -1; // the note this channel started last, for repeated note-ons
        bool swap_pending = false;
    };
    struct OplChannel {
        int midi_channel = -1;
        int note = -1;
        int patch = -1;            // the instrument its registers hold; -1 when none yet
        std::uint32_t started = 0; // when its note began (a running count); 0 when it is free
    };

    void Rewind();

    void NoteOnEvent(int channel, int note, int velocity);
    void Controller(int channel, int controller, int value);
    void StartNote(int channel, int note, int velocity);
    void EndNote(int channel, int note);
    void StartDrum(int channel, int note, int velocity);
    void RetunePlayingNotes(int channel);
    int ChooseMelodicChannel(int patch) const;
    int MelodicChannels() const { return rhythm_mode_ ? 6 : 9; }
    bool IsDrum(int channel) const { return rhythm_mode_ && channel >= FirstDrumChannel; }

    const std::uint8_t* Instrument(int patch) const;
    void WriteOperator(int opl_channel, int source_operator, int slot, int patch);
    void WritePitch(int opl_channel, int midi_channel, int note, bool key_on);
    void Write(int reg, int value);

    static constexpr int FirstDrumChannel = 11;

    const SongFile& song_;
    Copl* opl_; // none when only the keys are followed
    MusicReader reader_;
    std::uint32_t delay_ticks_ = 1;
    std::array<std::uint8_t, 256> registers_{};
    bool rhythm_mode_ = false;
    std::uint32_t notes_started_ = 0;
    std::array<MidiChannel, 16> midi_{};
    std::array<OplChannel, 9> opl_channels_{};
    std::array<int, 5> drum_patches_{}; // the instrument each drum was struck with last
};
