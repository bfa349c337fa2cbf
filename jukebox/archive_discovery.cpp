// jukebox/archive_discovery.cpp: not written yet.
#include "jukebox/jukebox.h"

void Jukebox::DiscoverArchives() {}
