// tools/player/render_songs.h: --wav and --opl-log: the songs at the machine's pace, without a
// sound device, one after the other into one file.
#pragma once

#include <cstdio>
#include <vector>

#include "tools/player/command_line.h"
#include "tools/player/loaded_song.h"

// Renders the songs (checked, none damaged) as the options ask; a line saying what was done
// goes to out, or to err when out carries the sound, none under /Q. Throws ToolError.
void RenderSongs(const std::vector<LoadedSong>& songs, const PlayerOptions& options, std::FILE* out,
                 std::FILE* err);
