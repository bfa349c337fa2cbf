// tools/player/song_renderer.cpp: a song turned into 16-bit stereo frames.
#include "tools/player/song_renderer.h"

#include <adplug/opl.h>
#include <adplug/silentopl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/player/song_player.h"

namespace {

// The emulators mix into buffers of their own; a run of frames is handed over in parts.
constexpr std::size_t MostFramesPerCall = 1024;

} // namespace

SongRenderer::SongRenderer(SongPlayer& player, Copl& chip, int rate_hz,
                           std::chrono::duration<double> cap,
                           std::function<void(double)> after_update)
    : player_(player), chip_(chip), frames_per_second_(rate_hz),
      cap_frames_(static_cast<std::uint64_t>(std::max(0.0, cap.count()) * rate_hz)),
      after_update_(std::move(after_update))
{
}

std::size_t SongRenderer::Render(std::span<std::int16_t> stereo)
{
    const std::size_t frames = stereo.size() / 2;
    std::size_t done = 0;
    while (done < frames && !ended_) {
        if (static_cast<double>(frame_) >= next_update_frame_) {
            if (frame_ >= cap_frames_ || !player_.Update()) {
                ended_ = true;
                break;
            }
            const double updates_per_second = player_.RefreshHz();
            if (after_update_) after_update_(updates_per_second);
            next_update_frame_ += frames_per_second_ / updates_per_second;
            continue;
        }
        const double until_update = std::ceil(next_update_frame_ - static_cast<double>(frame_));
        const std::uint64_t until_cap = cap_frames_ - frame_;
        std::size_t run =
            std::min({frames - done, MostFramesPerCall, static_cast<std::size_t>(until_cap)});
        if (until_update < static_cast<double>(run)) run = static_cast<std::size_t>(until_update);
        if (run == 0) {
            // The cap falls before the next update: the song ends there.
            ended_ = true;
            break;
        }
        chip_.update(stereo.data() + 2 * done, static_cast<int>(run));
        done += run;
        frame_ += run;
    }
    return done;
}

std::chrono::duration<double> PlayThrough(SongPlayer& player, std::chrono::duration<double> cap,
                                          const std::function<void(double)>& after_update)
{
    double seconds = 0;
    while (seconds < cap.count() && player.Update()) {
        const double updates_per_second = player.RefreshHz();
        if (after_update) after_update(updates_per_second);
        seconds += 1.0 / updates_per_second;
    }
    return std::chrono::duration<double>(std::min(seconds, cap.count()));
}

std::uint64_t RenderedFrames(const SongFile& song, int rate_hz, std::chrono::duration<double> cap)
{
    CSilentopl silent;
    auto player = MakeSongPlayer(song, silent);
    SongRenderer renderer(*player, silent, rate_hz, cap);
    std::vector<std::int16_t> buffer(2 * 4096);
    while (!renderer.Ended())
        renderer.Render(buffer);
    return renderer.FramesRendered();
}

std::size_t MixToMono(std::span<const std::int16_t> stereo, std::span<std::int16_t> mono,
                      std::size_t frames)
{
    for (std::size_t frame = 0; frame < frames; ++frame)
        mono[frame] = static_cast<std::int16_t>((stereo[2 * frame] + stereo[2 * frame + 1]) / 2);
    return frames;
}
