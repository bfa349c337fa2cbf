// tools/player/song_playback.h: one song as live play sounds it: frames for the sound device
// at the volume set, or the song's updates alone when it is timed silently; jumps to any point
// of the song; and what the chip's voices do, for the live view. Safe to use from the sound
// device's thread and the player's at once.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "tools/player/opl_emulators.h"
#include "tools/player/song_file.h"
#include "tools/player/volume.h"

class Copl;
class RegisterImage;
class SongPlayer;
class SongRenderer;

// The chip as the song left it at one moment.
struct ChipState {
    std::array<std::uint8_t, 256> registers{};
    // The instrument each voice's registers were set from, by the sequencer's voice numbers
    // (nine melodic channels, then bass drum, snare, tom-tom, cymbal, hi-hat); -1 where the
    // song's player does not say.
    std::array<int, 14> instruments{};
    // Measured from the chip's own output since the last look, where its emulator shows it.
    std::optional<VoiceLevels> levels;
};

class SongPlayback {
public:
    // The song on `chip`, which makes frames at rate_hz (a silent chip for timing alone);
    // `channels` 1 mixes the two sides into one. The song ends at its end or at `cap`.
    SongPlayback(const SongFile& song, Copl& chip, int rate_hz, std::chrono::duration<double> cap,
                 int channels);
    ~SongPlayback();
    SongPlayback(const SongPlayback&) = delete;
    SongPlayback& operator=(const SongPlayback&) = delete;

    // Fills the front of samples with the song's next frames at the volume set; gives how many.
    // Fewer than asked: the song has ended there.
    std::size_t Render(std::span<std::int16_t> samples);
    // Plays the updates up to `frame` without making frames: the song timed silently.
    void AdvanceTo(std::uint64_t frame);
    // Goes on from `frame` of the song: its events from the start are replayed into a register
    // image, without running the chip through the time between, and the chip is set to it. At
    // or past the end the song ends.
    void Seek(std::uint64_t frame);

    // The frames of the song played so far (handed over, or passed by a jump).
    std::uint64_t Position() const { return position_.load(); }
    int RateHz() const { return rate_hz_; }
    bool Ended() const { return ended_.load(); }

    void SetVolume(Volume volume);
    Volume CurrentVolume() const;

    // The chip's state now; the measured levels are those since the last call.
    ChipState State();

private:
    static constexpr std::size_t MonoPartFrames = 1024;
    struct Song; // the player on its register image, and the renderer that times it
    // The song from its start up to `frame` on an image of its own, the chip left alone.
    std::unique_ptr<Song> Replay(std::uint64_t frame) const;

    const SongFile& song_;
    Copl& chip_;
    int rate_hz_;
    std::chrono::duration<double> cap_;
    int channels_;
    mutable std::mutex mutex_; // the song, the volume and the scratch buffer
    std::unique_ptr<Song> now_;
    Volume volume_;
    std::vector<std::int16_t> stereo_; // for mono: the two sides before they are mixed
    std::atomic<std::uint64_t> position_{0};
    std::atomic<bool> ended_{false};
};
