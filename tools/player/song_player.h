// tools/player/song_player.h: a song played update by update on an OPL chip, whichever kind of
// song it is.
#pragma once

#include <chrono>
#include <memory>

#include "tools/player/song_file.h"

class Copl;

class SongPlayer {
public:
    virtual ~SongPlayer() = default;
    // Plays what is due now. False once the song has come to its end: it would start over.
    virtual bool Update() = 0;
    // Updates a second from now until the next one.
    virtual double RefreshHz() const = 0;
    // The instrument the voice's registers were last set from: voices 0 to 8 are the chip's
    // melodic channels, 9 to 13 the drums of rhythm mode (bass drum, snare, tom-tom, cymbal,
    // hi-hat). -1 when there is none yet, or the player does not say.
    virtual int VoiceInstrument(int /*voice*/) const { return -1; }
};

// The player for the song's kind, set up on opl (which it initialises) and ready for its first
// update. Throws ToolError when the song cannot be read.
std::unique_ptr<SongPlayer> MakeSongPlayer(const SongFile& song, Copl& opl);

// How long the song plays (up to its damage, if any, see CheckSong); at most `cap`.
std::chrono::duration<double> SongLength(const SongFile& song, std::chrono::duration<double> cap);
