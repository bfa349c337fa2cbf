// tools/player/playcmf.h: playcmf's command line: play songs, render them, or describe them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/player/song_file.h"

// Runs playcmf with the arguments after the program name; what it shows goes to out, a failure
// as one line to err. Returns the exit status: 0 when the songs were played (to their end or to
// a stop key), rendered or described; 2 for a command line it cannot use; 1 otherwise.
int RunPlaycmf(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

// The song named on the command line: ".CMF" added when the name has no extension, found in
// its directory (the current one unless the name says otherwise) by short or real name, read
// and checked; "-" reads it from standard input. Throws ToolError.
SongFile LoadSong(const std::string& name);
