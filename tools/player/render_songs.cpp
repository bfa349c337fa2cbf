// tools/player/render_songs.cpp: the songs at the machine's pace into a WAV file or a log.
#include "tools/player/render_songs.h"

#include <adplug/silentopl.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/printable_text.h"
#include "common/tool_error.h"
#include "system/host_files.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/opl_log.h"
#include "tools/player/song_display.h"
#include "tools/player/song_player.h"
#include "tools/player/song_renderer.h"
#include "tools/player/wav_writer.h"

namespace {

using Seconds = std::chrono::duration<double>;

// A file for the OPL log, closed on every way out.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

OwnedFile CreateTextFile(const std::string& path)
{
    OwnedFile file(std::fopen(path.c_str(), "w"));
    if (!file) throw ToolError("cannot write " + Printable(path) + ": " + std::strerror(errno));
    return file;
}

} // namespace

void RenderSongs(const std::vector<LoadedSong>& songs, const PlayerOptions& options, std::FILE* out,
                 std::FILE* err)
{
    const int channels = options.mono ? 1 : 2;
    std::optional<WavWriter> wav;
    const bool wav_to_output = options.wav_path && *options.wav_path == "-";
    if (wav_to_output && IsTerminal(StandardOutputFd))
        throw ToolError("standard output is a terminal: --wav - wants a pipe or a file");
    if (options.wav_path) {
        // The header's sizes come first, so the length is found before any sound.
        std::uint64_t frames = 0;
        for (const LoadedSong& song : songs)
            frames += RenderedFrames(song.file, options.rate_hz, options.max_length);
        wav.emplace(*options.wav_path, options.rate_hz, channels,
                    frames * static_cast<std::uint64_t>(options.loops));
    }
    std::unique_ptr<Copl> chip;
    if (wav)
        chip = MakeOplEmulator(options.emulator);
    else
        chip = std::make_unique<CSilentopl>();
    OwnedFile log_file;
    std::unique_ptr<OplLog> log;
    if (options.opl_log_path) {
        log_file = CreateTextFile(*options.opl_log_path);
        log = std::make_unique<OplLog>(*chip, log_file.get());
    }
    Copl& opl = log ? static_cast<Copl&>(*log) : *chip;
    std::function<void(double)> after_update;
    if (log) after_update = [&](double hz) { log->Refresh(hz); };

    Seconds length{};
    std::vector<std::int16_t> stereo(2 * 4096), mono(4096);
    for (int pass = 0; pass < options.loops; ++pass) {
        for (const LoadedSong& song : songs) {
            auto player = MakeSongPlayer(song.file, opl);
            if (!wav) {
                length += PlayThrough(*player, options.max_length, after_update);
                continue;
            }
            SongRenderer renderer(*player, opl, options.rate_hz, options.max_length, after_update);
            while (!renderer.Ended()) {
                const std::size_t frames = renderer.Render(stereo);
                const std::span<std::int16_t> samples =
                    channels == 1 ? std::span(mono).first(MixToMono(stereo, mono, frames))
                                  : std::span(stereo).first(2 * frames);
                options.volume.Apply(samples);
                wav->Append(samples);
            }
            length += Seconds(static_cast<double>(renderer.FramesRendered()) / options.rate_hz);
        }
    }
    if (wav) wav->Finish();
    if (log_file && (std::fflush(log_file.get()) != 0 || std::ferror(log_file.get())))
        throw ToolError("cannot write " + Printable(*options.opl_log_path) + ": " +
                        std::strerror(errno));
    if (options.quiet) return;
    // Standard output may be carrying the sound itself.
    std::FILE* told = wav_to_output ? err : out;
    std::string what = songs.size() == 1 ? "the song" : std::to_string(songs.size()) + " songs";
    if (options.loops > 1) what += ", " + std::to_string(options.loops) + " times over,";
    if (wav)
        std::fprintf(told, "Rendered %s of %s to %s (%d Hz, %s, %s)\n",
                     MinutesAndSeconds(length).c_str(), what.c_str(),
                     wav_to_output ? "standard output" : Printable(*options.wav_path).c_str(),
                     options.rate_hz, channels == 1 ? "mono" : "stereo",
                     std::string(OplEmulatorName(options.emulator)).c_str());
    if (options.opl_log_path)
        std::fprintf(told, "Logged %s of %s to %s\n", MinutesAndSeconds(length).c_str(),
                     what.c_str(), Printable(*options.opl_log_path).c_str());
}
