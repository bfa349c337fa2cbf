// jukebox/name_grid.cpp: not written yet.
#include "jukebox/jukebox.h"

void Jukebox::DrawGrid() {}
