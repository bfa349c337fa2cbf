// tools/player/live_play.cpp: the songs in real time on the sound device.
#include "tools/player/live_play.h"

#include <adplug/opl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <span>

#include "common/printable_text.h"
#include "console/posix_terminal.h"
#include "system/exit_cleanup.h"
#include "tools/player/audio_device.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/song_display.h"
#include "tools/player/song_player.h"
#include "tools/player/song_renderer.h"
#include "tools/player/stop_keys.h"

namespace {

using Seconds = std::chrono::duration<double>;

// How often the elapsed time is redrawn, and how long a wait lasts at most without it.
constexpr auto DisplayTick = std::chrono::milliseconds(250);
constexpr auto QuietTick = std::chrono::seconds(1);

// Waits for the song's end or a stop key, redrawing the elapsed time. ended and elapsed tell
// the song's clock; wake_fd, if not -1, becomes readable at the end.
StopKeys::Stop WaitForEnd(StopKeys& keys, StatusLine* status, const std::function<bool()>& ended,
                          const std::function<Seconds()>& elapsed, int wake_fd,
                          std::optional<StopKeys::Clock::time_point> end_time = std::nullopt)
{
    for (;;) {
        if (status) status->Show(elapsed());
        if (ended()) return StopKeys::Stop::None;
        auto until = StopKeys::Clock::now() + (status ? DisplayTick : QuietTick);
        if (end_time) until = std::min(until, *end_time);
        if (const auto stop = keys.WaitUntil(until, wake_fd); stop != StopKeys::Stop::None)
            return stop;
    }
}

// The songs in real time, one after another.
class LivePlayer {
public:
    LivePlayer(const PlayerOptions& options, int keys_fd, std::FILE* out, std::FILE* err)
        : options_(options), out_(out), err_(err), out_is_terminal_(IsTerminal(fileno(out))),
          keys_(keys_fd, ProcessExitCleanup())
    {
        settings_.rate_hz = options.rate_hz;
        settings_.channels = options.mono ? 1 : 2;
        settings_.buffer_frames = options.buffer_frames;
        settings_.driver = options.driver;
        settings_.device = options.device;
    }

    // On the sound device, or timed silently without one. Says whether a key stopped it, and
    // how far.
    StopKeys::Stop Play(const LoadedSong& song, bool more_to_come)
    {
        auto chip = MakeOplEmulator(options_.emulator);
        auto player = MakeSongPlayer(song.file, *chip);
        // Made once the device has told its rate; the device calls for frames only from Start.
        std::optional<SongRenderer> renderer;
        FrameSource sound;
        auto opened = AudioDevice::Open(
            settings_, [&](std::span<std::int16_t> samples) { return sound(samples); });
        // Under /Q too: a jukebox user who hears nothing sees why, as the player's output. There
        // it stands on the playback screen after the now-playing text, where 21 columns are left
        // inside the frame: the short form, without the library's reason.
        if (!opened.device && !told_no_device_) {
            if (options_.quiet)
                std::fputs("playcmf: no sound\n", err_);
            else
                std::fprintf(err_, "playcmf: no sound device (%s): the song is timed silently\n",
                             Printable(opened.why_not).c_str());
            std::fflush(err_);
            told_no_device_ = true;
        }
        const Seconds length = std::min(song.check.length, options_.max_length);
        std::optional<StatusLine> status;
        if (!options_.quiet && !out_is_terminal_) {
            // A pipe or a file keeps one line a song: no redrawn progress in a log.
            ShowSummary(song.file, song.shown, length, out_);
        } else if (!options_.quiet) {
            // No keys offered where none are read: input that is no terminal, or a job in the
            // background.
            ShowHeader(song.file, song.shown, more_to_come, keys_.Watching(), out_);
            status.emplace(out_, length);
        }
        StatusLine* shown = status ? &*status : nullptr;

        if (!opened.device) {
            const auto start = StopKeys::Clock::now();
            const auto end = start + std::chrono::duration_cast<StopKeys::Clock::duration>(length);
            return WaitForEnd(
                keys_, shown, [&] { return StopKeys::Clock::now() >= end; },
                [&] { return std::min(Seconds(StopKeys::Clock::now() - start), length); }, -1, end);
        }
        AudioDevice& device = *opened.device;
        // Straight from the chip's rate to the one the device runs at.
        renderer.emplace(*player, *chip, device.RateHz(), options_.max_length);
        sound = LiveSource(*renderer, options_.mono);
        device.Start();
        const auto stop = WaitForEnd(
            keys_, shown, [&] { return device.SourceEnded(); },
            [&] { return Seconds(static_cast<double>(device.FramesPlayed()) / device.RateHz()); },
            device.EndFd());
        if (device.SourceEnded()) device.Drain();
        return stop;
    }

private:
    const PlayerOptions& options_;
    std::FILE* out_;
    std::FILE* err_;
    bool out_is_terminal_;
    StopKeys keys_;
    AudioSettings settings_;
    bool told_no_device_ = false;
};

} // namespace

FrameSource LiveSource(SongRenderer& renderer, bool mono)
{
    if (!mono)
        return [&renderer](std::span<std::int16_t> samples) { return renderer.Render(samples); };
    // The frames in parts of a stereo buffer of its own.
    return [&renderer,
            stereo = std::vector<std::int16_t>(2 * 1024)](std::span<std::int16_t> samples) mutable {
        std::size_t done = 0;
        while (done < samples.size()) {
            const std::size_t frames = std::min(samples.size() - done, stereo.size() / 2);
            const std::size_t got = renderer.Render(std::span(stereo).first(2 * frames));
            done += MixToMono(stereo, samples.subspan(done), got);
            if (got < frames) break;
        }
        return done;
    };
}

void PlayLive(const std::vector<LoadedSong>& songs, const PlayerOptions& options, int keys_fd,
              std::FILE* out, std::FILE* err)
{
    LivePlayer live(options, keys_fd, out, err);
    for (int pass = 0; options.loop_forever || pass < options.loops; ++pass) {
        for (const LoadedSong& song : songs) {
            const bool last =
                !options.loop_forever && pass + 1 == options.loops && &song == &songs.back();
            if (live.Play(song, !last) == StopKeys::Stop::AllSongs) return;
        }
    }
}
