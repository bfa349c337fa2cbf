// tools/player/audio_device.h: the default sound device through SDL's audio subsystem alone
// (no window, no video): 16-bit stereo frames pulled from a source on SDL's audio thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "system/unique_fd.h"

// Fills the front of the buffer with frames of the device's channels and gives how many frames
// it filled; fewer than asked means the sound has ended (the rest is silence).
using FrameSource = std::function<std::size_t(std::span<std::int16_t> samples)>;

struct AudioSettings {
    int rate_hz = 44100; // asked of the device, which may choose another (AudioDevice::RateHz)
    int channels = 2;
    // A small buffer keeps the sound within a few dozen milliseconds of the song's clock.
    int buffer_frames = 512;
    std::string driver; // SDL's audio driver; empty: SDL's choice (SDL_AUDIODRIVER, or its own)
    std::string device; // empty: the driver's default device
};

// The audio drivers this SDL has, and the output devices of the driver the settings name (SDL
// starts its audio on it for the rest of the run). Throws ToolError when the driver will not
// start.
std::vector<std::string> AudioDrivers();
std::vector<std::string> AudioDevices(const AudioSettings& settings);
// The driver SDL's audio runs on, once AudioDevices or an opened device has started it.
std::string CurrentAudioDriver();

class AudioDevice {
public:
    struct Opened;
    // The device, paused, or the reason there is none: no driver, SDL's dummy driver (which
    // plays nothing), or a refusal to open. A driver or device the settings name that does not
    // open is a ToolError instead.
    static Opened Open(const AudioSettings& settings, FrameSource source);

    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // The rate the device runs at, which the source's frames must have: the one the settings
    // ask for, or the device's own.
    int RateHz() const { return rate_hz_; }

    void Start();
    // Stops handing frames to the device, and goes on again: the device stays open and gets
    // nothing meanwhile (silence, where its driver runs SDL's callback on a thread of its own
    // library). A buffer being filled when Pause is called is the last one until Resume; once
    // Pause returns, the source is not called again before Resume, and SDL's own thread sleeps.
    void Pause();
    void Resume();
    bool Paused() const { return paused_; }
    // Frames in one of the device's buffers.
    int BufferFrames() const { return device_frames_; }
    // Frames handed to the device so far.
    std::uint64_t FramesPlayed() const { return frames_played_.load(); }
    // True once the source has run dry; end_fd becomes readable at that moment.
    bool SourceEnded() const { return source_ended_.load(); }
    int EndFd() const { return end_read_.Get(); }
    // Waits until what was handed over has had time to sound.
    void Drain() const;

private:
    AudioDevice() = default;
    static void Callback(void* self, std::uint8_t* stream, int length);

    FrameSource source_;
    std::uint32_t device_ = 0;
    int rate_hz_ = 0;
    int channels_ = 2;
    int device_frames_ = 0;
    bool paused_ = false;
    bool pause_holds_thread_ = false; // SDL's thread is held on the device's lock while paused
    UniqueFd end_read_; // closed after the device, whose callback writes the other end
    UniqueFd end_write_;
    std::atomic<std::uint64_t> frames_played_{0};
    std::atomic<bool> source_ended_{false};
};

struct AudioDevice::Opened {
    std::unique_ptr<AudioDevice> device;
    std::string why_not; // when device is null
};
