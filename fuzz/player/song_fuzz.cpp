// fuzz/player/song_fuzz.cpp: any bytes as a song: the checks, the player's start (libadplug's
// loader for Macs Opera songs), the whole song rendered, and a short stretch of real sound. A
// song the checks accept must end within the stated bound, at the length they gave.
#include <adplug/opl.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/tool_error.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/song_check.h"
#include "tools/player/song_file.h"
#include "tools/player/song_player.h"
#include "tools/player/song_renderer.h"

namespace {

constexpr int WholeSongRateHz = 1000; // the silent chip makes no samples: the rate sets the cost
constexpr int HeardRateHz = 8000;
constexpr auto NoCap = std::chrono::hours(24);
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
        const SongCheck check = CheckSong(song);
        if (check.damage) return 0;

        // The whole song on a silent chip, with no cap of the user's: it must end within the
        // bound, and where the check said.
        const double seconds =
            static_cast<double>(RenderedFrames(song, WholeSongRateHz, NoCap)) / WholeSongRateHz;
        const double frame = 1.0 / WholeSongRateHz;
        if (seconds > std::chrono::duration<double>(LongestSong).count() + frame) std::abort();
        if (std::abs(seconds - check.length.count()) > 2 * frame + 1e-6 * check.length.count())
            std::abort();

        // The start of it through a real emulator.
        auto chip = MakeOplEmulator(OplEmulator::Ken);
        auto heard = MakeSongPlayer(song, *chip);
        SongRenderer renderer(*heard, *chip, HeardRateHz, HeardPart);
        std::vector<std::int16_t> sound(2 * 512);
        while (!renderer.Ended())
            renderer.Render(sound);
    } catch (const ToolError&) {
    }
    return 0;
}
