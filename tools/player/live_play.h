// tools/player/live_play.h: the songs in real time on the sound device, or timed silently
// without one, with the stop keys read from the terminal.
#pragma once

#include <cstdio>
#include <vector>

#include "tools/player/audio_device.h"
#include "tools/player/command_line.h"
#include "tools/player/loaded_song.h"

class SongPlayback;

// Plays the songs (checked, none damaged) in order, looped as the options ask: Esc goes on
// with the next, q stops them all, read from keys_fd when it is a terminal (-1: no keys).
// Unless quiet, a terminal as out shows each song and its progress, anything else one line a
// song. Throws ToolError for a driver or device named that does not open.
void PlayLive(const std::vector<LoadedSong>& songs, const PlayerOptions& options, int keys_fd,
              std::FILE* out, std::FILE* err);

// What the sound device is given while a song plays: the song's frames, made at the device's
// rate (the playback's), mixed to one channel for mono, at the volume set. Once made it takes
// nothing from the heap, so that the device's thread never waits on it.
FrameSource LiveSource(SongPlayback& playback);
