// tests/tools/player/player_test_support.h: what the player's tests share: a song's OPL log
// made in the test's own process, the shared test songs, and the built playcmf run as a program.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/shared_corpus.h"
#include "tools/player/song_file.h"

// The whole OPL log of the song, as playcmf --opl-log writes it.
std::string OplLogOf(const SongFile& song);

// The first line where the two differ (1-based), with both lines, or "" when they are equal.
std::string FirstDifference(const std::vector<std::string>& got,
                            const std::vector<std::string>& expected);

// The songs of the shared corpus, or an empty path when they are absent; a test reading them
// starts with SKIP_WITHOUT_SHARED_CORPUS("cmf").
std::filesystem::path SharedSongs();

// $JUKEBOX_BIN_DIR/playcmf run in directory with the arguments, standard input from
// /dev/null unless input is given; environment entries "NAME=value" are added,
// SDL_AUDIODRIVER=dummy unless given.
ProgramRun RunPlayer(const std::filesystem::path& directory,
                     const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment = {},
                     std::optional<std::string> input = std::nullopt);
std::filesystem::path PlayerProgram();

// A song's bytes as the text a file of them holds.
std::string AsText(const std::vector<std::uint8_t>& bytes);
// How many lines the text ends ('\n' characters).
std::size_t LineCount(const std::string& text);

// The 16-bit samples of a WAV file's data chunk.
std::vector<std::int16_t> WavSamples(const std::string& wav);
