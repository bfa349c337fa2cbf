// tools/player/song_renderer.h: a song turned into 16-bit stereo frames: the player's updates
// at their times, the chip's samples in between.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

class Copl;
class SongPlayer;
struct SongFile;

class SongRenderer {
public:
    // after_update, if given, hears the updates a second after each update that did not end
    // the song. The song ends at its own end or at `cap`, whichever comes first.
    SongRenderer(SongPlayer& player, Copl& chip, int rate_hz, std::chrono::duration<double> cap,
                 std::function<void(double)> after_update = {});

    // Fills frames (two samples each, left first) from the front of stereo; gives how many are
    // the song's. Fewer than asked means the song has ended there.
    std::size_t Render(std::span<std::int16_t> stereo);

    bool Ended() const { return ended_; }
    std::uint64_t FramesRendered() const { return frame_; }

private:
    SongPlayer& player_;
    Copl& chip_;
    double frames_per_second_;
    std::uint64_t cap_frames_;
    std::function<void(double)> after_update_;
    std::uint64_t frame_ = 0;
    double next_update_frame_ = 0; // the first update is due at once
    bool ended_ = false;
};

// The frames a render of the song at that rate gives, found without a chip: the renderer's
// timing alone, so that the length is known before the sound.
std::uint64_t RenderedFrames(const SongFile& song, int rate_hz, std::chrono::duration<double> cap);

// Each frame's two samples as one, their mean: the first `frames` frames of stereo into mono.
// Gives frames.
std::size_t MixToMono(std::span<const std::int16_t> stereo, std::span<std::int16_t> mono,
                      std::size_t frames);

// Runs the song through, updates only (no samples), until its end or `cap`; gives its length.
std::chrono::duration<double> PlayThrough(SongPlayer& player, std::chrono::duration<double> cap,
                                          const std::function<void(double)>& after_update = {});
