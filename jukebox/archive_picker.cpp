// jukebox/archive_picker.cpp: not written yet.
#include "jukebox/jukebox.h"

void Jukebox::PickArchive() {}
