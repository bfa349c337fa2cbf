// tools/player/song_renderer.h: a song turned into 16-bit stereo frames: the player's updates
// at their times on the chip, the chip's samples at its own rate in between, resampled once to
// the rate asked.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/player/opl_emulators.h"

class ChipResampler;
class Copl;
class SongPlayer;
struct SongFile;

// When a song's updates fall and where it ends, on two clocks: the frames of the rate asked,
// which give the song's length in frames and decide where it ends, and the chip's samples, at
// which each update lands. An update is due at the first frame of the chip at or after its
// time; the song ends at the update that finds its end, or at `cap`.
class SongClock {
public:
    SongClock(int rate_hz, std::chrono::duration<double> cap);

    // The chip's frame at which the next update is due; none once the song has ended.
    std::optional<std::uint64_t> NextUpdate() const;
    // Plays the update that is due, and hears after_update with the updates a second that
    // follow, unless the song ended there.
    void Update(SongPlayer& player, const std::function<void(double)>& after_update);

    // Once the song has ended: its length in frames of the rate asked, and of the chip.
    std::optional<std::uint64_t> Frames() const { return frames_; }
    std::optional<std::uint64_t> ChipFrames() const { return chip_frames_; }

private:
    void End(std::uint64_t frames, std::uint64_t chip_frames);

    double frames_per_second_;
    std::uint64_t cap_frames_;
    std::uint64_t chip_cap_frames_;
    double next_frame_ = 0; // the first update is due at once
    double next_chip_frame_ = 0;
    std::optional<std::uint64_t> frames_;
    std::optional<std::uint64_t> chip_frames_;
};

class SongRenderer {
public:
    // chip makes its frames at ChipRateHz (MakeOplEmulator); they are given at rate_hz,
    // through one band-limited resampling, or as they are at the chip's own rate.
    // after_update, if given, hears the updates a second after each update that did not end
    // the song. The song ends at its own end or at `cap`, whichever comes first.
    SongRenderer(SongPlayer& player, Copl& chip, int rate_hz, std::chrono::duration<double> cap,
                 std::function<void(double)> after_update = {});
    ~SongRenderer();
    SongRenderer(const SongRenderer&) = delete;
    SongRenderer& operator=(const SongRenderer&) = delete;

    // Fills frames (two samples each, left first) from the front of stereo; gives how many are
    // the song's. Fewer than asked means the song has ended there. Allocates nothing.
    std::size_t Render(std::span<std::int16_t> stereo);
    // Plays the song's updates up to `frame` as Render would, without running the chip: the
    // frames in between are passed over, not made. A frame at or past the end ends the song.
    // For a renderer that has made no frames yet, or one on a silent chip.
    void SkipTo(std::uint64_t frame);

    bool Ended() const { return ended_; }
    std::uint64_t FramesRendered() const { return frame_; }

private:
    // The chip's own frames with the updates at their times; fewer than asked once the song's
    // last frame of the chip is out.
    std::size_t RenderChip(std::span<std::int16_t> stereo);

    SongPlayer& player_;
    Copl& chip_;
    int rate_hz_;
    SongClock clock_;
    std::function<void(double)> after_update_;
    std::uint64_t chip_frame_ = 0;
    std::uint64_t frame_ = 0;
    bool ended_ = false;
    // Resampling (none at the chip's rate): the chip's frames not yet taken, and whether the
    // chip has given its last.
    std::unique_ptr<ChipResampler> resampler_;
    std::vector<std::int16_t> chip_buffer_;
    std::size_t chip_taken_ = 0;
    std::size_t chip_held_ = 0;
    bool chip_done_ = false;
};

// The frames a render of the song at that rate gives, found without a chip: the renderer's
// timing alone, so that the length is known before the sound.
std::uint64_t RenderedFrames(const SongFile& song, int rate_hz, std::chrono::duration<double> cap);

// How the sound is made at that rate, in one line for --info: the chip's own rate, and the
// resampling to the rate asked, if any.
std::string SoundDescription(int rate_hz);

// Each frame's two samples as one, their mean: the first `frames` frames of stereo into mono.
// Gives frames.
std::size_t MixToMono(std::span<const std::int16_t> stereo, std::span<std::int16_t> mono,
                      std::size_t frames);

// Runs the song through, updates only (no samples), until its end or `cap`; gives its length.
std::chrono::duration<double> PlayThrough(SongPlayer& player, std::chrono::duration<double> cap,
                                          const std::function<void(double)>& after_update = {});
