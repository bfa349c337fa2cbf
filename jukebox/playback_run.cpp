// jukebox/playback_run.cpp: not written yet.
#include "jukebox/jukebox.h"

void Jukebox::PlaySongs() {}
