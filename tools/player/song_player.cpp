// tools/player/song_player.cpp: the player for each kind of song, and a song's length.
#include "tools/player/song_player.h"

#include <algorithm>

#include "tools/player/creative_song.h"
#include "tools/player/macs_opera_song.h"
#include "tools/player/song_check.h"

std::unique_ptr<SongPlayer> MakeSongPlayer(const SongFile& song, Copl& opl)
{
    if (song.format == SongFormat::Creative) return std::make_unique<CreativeSong>(song, opl);
    return std::make_unique<MacsOperaSong>(song, opl);
}

std::chrono::duration<double> SongLength(const SongFile& song, std::chrono::duration<double> cap)
{
    return std::min(CheckSong(song).length, cap);
}
