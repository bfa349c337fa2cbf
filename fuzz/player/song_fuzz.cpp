// fuzz/player/song_fuzz.cpp: any bytes as a song: the checks, the player's start (libadplug's
// loader for Macs Opera songs), every update of the whole song, and a short stretch of sound.
#include <adplug/silentopl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/tool_error.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/song_file.h"
#include "tools/player/song_player.h"
#include "tools/player/song_renderer.h"

namespace {

constexpr int RateHz = 8000;
constexpr auto WholeSong = std::chrono::hours(24);
constexpr auto HeardPart = std::chrono::milliseconds(300);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SongFile song;
    try {
        song = ParseSong(std::vector<std::uint8_t>(data, data + size));
    } catch (const ToolError&) {
        return 0;
    }
    try {
        // The whole song on a silent chip: it must come to an end.
        CSilentopl silent;
        auto player = MakeSongPlayer(song, silent);
        PlayThrough(*player, WholeSong);

        // The start of it through a real emulator.
        auto chip = MakeOplEmulator(OplEmulator::Ken, RateHz);
        auto heard = MakeSongPlayer(song, *chip);
        SongRenderer renderer(*heard, *chip, RateHz, HeardPart);
        std::vector<std::int16_t> buffer(2 * 512);
        while (!renderer.Ended())
            renderer.Render(buffer);
    } catch (const ToolError&) {
    }
    return 0;
}
