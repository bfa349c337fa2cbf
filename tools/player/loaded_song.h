// tools/player/loaded_song.h: a song named on playcmf's command line, read and checked whole
// before any of the songs sounds.
#pragma once

#include <string>

#include "tools/player/song_check.h"
#include "tools/player/song_file.h"

struct LoadedSong {
    std::string shown; // its file name, printable
    SongFile file;
    SongCheck check;
};
