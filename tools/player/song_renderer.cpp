// tools/player/song_renderer.cpp: a song turned into 16-bit stereo frames.
#include "tools/player/song_renderer.h"

#include <adplug/opl.h>
#include <adplug/silentopl.h>

#include <algorithm>
#include <cmath>

#include "tools/player/chip_resampler.h"
#include "tools/player/song_player.h"

namespace {

// The emulators mix into buffers of their own; a run of frames is handed over in parts.
constexpr std::size_t MostFramesPerCall = 1024;
// The chip's frames go to the resampler in parts of this size: small enough that the first
// sound waits for little more of the chip than the resampler's filter needs (the first 512
// frames at 44,100 Hz take 909 of the chip's, which parts of 256 made 1,024).
constexpr std::size_t ChipFramesPerStep = 32;

std::uint64_t FramesOf(std::chrono::duration<double> time, double frames_per_second)
{
    return static_cast<std::uint64_t>(std::max(0.0, time.count()) * frames_per_second);
}

} // namespace

SongClock::SongClock(int rate_hz, std::chrono::duration<double> cap)
    : frames_per_second_(rate_hz), cap_frames_(FramesOf(cap, rate_hz)),
      chip_cap_frames_(FramesOf(cap, ChipRateHz))
{
    if (cap_frames_ == 0) End(0, 0);
}

std::optional<std::uint64_t> SongClock::NextUpdate() const
{
    if (frames_) return std::nullopt;
    return static_cast<std::uint64_t>(std::ceil(next_chip_frame_));
}

void SongClock::Update(SongPlayer& player, const std::function<void(double)>& after_update)
{
    const auto frame = static_cast<std::uint64_t>(std::ceil(next_frame_));
    const auto chip_frame = static_cast<std::uint64_t>(std::ceil(next_chip_frame_));
    if (!player.Update()) {
        End(frame, chip_frame);
        return;
    }
    const double updates_per_second = player.RefreshHz();
    if (after_update) after_update(updates_per_second);
    next_frame_ += frames_per_second_ / updates_per_second;
    next_chip_frame_ += ChipRateHz / updates_per_second;
    // The cap falls at or before the next update: the song ends there, and that update is
    // never played.
    if (std::ceil(next_frame_) >= static_cast<double>(cap_frames_))
        End(cap_frames_, std::max(chip_frame, chip_cap_frames_));
}

void SongClock::End(std::uint64_t frames, std::uint64_t chip_frames)
{
    frames_ = frames;
    chip_frames_ = chip_frames;
}

SongRenderer::SongRenderer(SongPlayer& player, Copl& chip, int rate_hz,
                           std::chrono::duration<double> cap,
                           std::function<void(double)> after_update)
    : player_(player), chip_(chip), rate_hz_(rate_hz), clock_(rate_hz, cap),
      after_update_(std::move(after_update))
{
    if (rate_hz != ChipRateHz) {
        resampler_ = std::make_unique<ChipResampler>(rate_hz);
        chip_buffer_.resize(2 * ChipFramesPerStep);
    }
}

SongRenderer::~SongRenderer() = default;

std::size_t SongRenderer::Render(std::span<std::int16_t> stereo)
{
    const std::size_t frames = stereo.size() / 2;
    std::size_t done = 0;
    while (done < frames && !ended_) {
        std::size_t wanted = frames - done;
        if (const auto length = clock_.Frames()) {
            if (frame_ >= *length) {
                ended_ = true;
                break;
            }
            wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, *length - frame_));
        }
        const auto out = stereo.subspan(2 * done, 2 * wanted);
        std::size_t made = 0;
        if (!resampler_) {
            // At the chip's own rate its frames are the sound.
            made = RenderChip(out);
            if (made == 0) ended_ = true;
        } else if (!chip_done_) {
            if (chip_taken_ == chip_held_) {
                chip_taken_ = 0;
                chip_held_ = RenderChip(chip_buffer_);
                chip_done_ = chip_held_ == 0;
                continue;
            }
            const auto held = std::span<const std::int16_t>(chip_buffer_)
                                  .subspan(2 * chip_taken_, 2 * (chip_held_ - chip_taken_));
            const ChipResampler::Step step = resampler_->Process(held, out);
            chip_taken_ += step.frames_taken;
            made = step.frames_made;
        } else {
            made = resampler_->Drain(out);
            // The resampler has given all it held: the song's last frames, if any are left,
            // are silence.
            if (made == 0) {
                std::fill(out.begin(), out.end(), std::int16_t{0});
                made = wanted;
            }
        }
        done += made;
        frame_ += made;
    }
    return done;
}

std::size_t SongRenderer::RenderChip(std::span<std::int16_t> stereo)
{
    const std::size_t frames = stereo.size() / 2;
    std::size_t done = 0;
    while (done < frames) {
        std::uint64_t until = 0;
        if (const auto next = clock_.NextUpdate()) {
            if (chip_frame_ >= *next) {
                clock_.Update(player_, after_update_);
                continue;
            }
            until = *next;
        } else {
            until = *clock_.ChipFrames();
            if (chip_frame_ >= until) break;
        }
        const auto run = static_cast<std::size_t>(
            std::min<std::uint64_t>({frames - done, MostFramesPerCall, until - chip_frame_}));
        chip_.update(stereo.data() + 2 * done, static_cast<int>(run));
        done += run;
        chip_frame_ += run;
    }
    return done;
}

void SongRenderer::SkipTo(std::uint64_t frame)
{
    // The updates Render would have played by then: those due before the chip's frame that
    // the frame falls on (exact at the chip's own rate).
    const auto chip_frame =
        static_cast<std::uint64_t>(static_cast<double>(frame) * ChipRateHz / rate_hz_);
    while (const auto next = clock_.NextUpdate()) {
        if (*next >= chip_frame) break;
        clock_.Update(player_, after_update_);
    }
    chip_frame_ = std::max(chip_frame_, chip_frame);
    frame_ = std::max(frame_, frame);
    if (const auto length = clock_.Frames(); length && frame_ >= *length) {
        frame_ = *length;
        ended_ = true;
    }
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
    SongClock clock(rate_hz, cap);
    while (clock.NextUpdate())
        clock.Update(*player, {});
    return *clock.Frames();
}

std::string SoundDescription(int rate_hz)
{
    const std::string chip = "the chip's " + std::to_string(ChipRateHz) + " Hz";
    if (rate_hz == ChipRateHz) return chip + " as it is, not resampled";
    return chip + " resampled to " + std::to_string(rate_hz) + " Hz (" +
           std::string(ChipResampler::Quality) + ")";
}

std::size_t MixToMono(std::span<const std::int16_t> stereo, std::span<std::int16_t> mono,
                      std::size_t frames)
{
    for (std::size_t frame = 0; frame < frames; ++frame)
        mono[frame] = static_cast<std::int16_t>((stereo[2 * frame] + stereo[2 * frame + 1]) / 2);
    return frames;
}
