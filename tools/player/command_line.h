// tools/player/command_line.h: what playcmf is asked to do.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/player/opl_emulators.h"
#include "tools/player/volume.h"

struct PlayerOptions {
    // As given; ".CMF" is added to a name without an extension, and "-" is standard input.
    std::vector<std::string> songs;
    bool quiet = false; // /Q or -q: no display while playing
    bool help = false;
    bool version = false;
    bool info = false;
    std::optional<std::string> wav_path; // "-": standard output
    std::optional<std::string> opl_log_path;
    int rate_hz = 44100;
    OplEmulator emulator = OplEmulator::Nuked;
    std::chrono::duration<double> max_length = std::chrono::minutes(30);
    std::string driver; // "list": list them; empty: SDL's choice
    std::string device; // "list": list them; empty: the default device
    int buffer_frames = 512;
    int loops = 1; // times through the songs
    bool loop_forever = false;
    bool mono = false;
    bool list_emulators = false; // --emulator list
    Volume volume;               // for the device and for --wav

    bool Lists() const { return list_emulators || driver == "list" || device == "list"; }
};

// The one-line synopsis that follows a usage error.
extern const std::string_view PlayerUsage;

// Throws UsageError for anything it cannot make sense of.
PlayerOptions ParseCommandLine(const std::vector<std::string>& arguments);

// The --help text.
std::string UsageText();
