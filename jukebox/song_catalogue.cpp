// jukebox/song_catalogue.cpp: not written yet.
#include "jukebox/jukebox.h"

void Jukebox::CatalogueSongs() {}

void Jukebox::ParseListingLine() {}
