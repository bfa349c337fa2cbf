// tools/player/command_line.h: what playcmf is asked to do.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tools/player/opl_emulators.h"

struct PlayerOptions {
    std::string song;   // as given; ".CMF" is added when it has no extension
    bool quiet = false; // /Q: nothing at all on the screen
    bool help = false;
    bool version = false;
    bool info = false;
    std::optional<std::string> wav_path;
    std::optional<std::string> opl_log_path;
    int rate_hz = 44100;
    OplEmulator emulator = OplEmulator::Nuked;
    std::chrono::duration<double> max_length = std::chrono::minutes(30);
};

// Throws ToolError for anything it cannot make sense of.
PlayerOptions ParseCommandLine(const std::vector<std::string>& arguments);

// The --help text.
std::string UsageText();
