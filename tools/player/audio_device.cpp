// tools/player/audio_device.cpp: the default sound device through SDL's audio subsystem.
#include "tools/player/audio_device.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "common/printable_text.h"
#include "common/tool_error.h"
#include "system/host_files.h"
#include "tools/player/pulse_runtime.h"

namespace {

// While it lives, standard error goes nowhere: the sound libraries below SDL (ALSA, for one)
// print their own complaints when there is no device, and playcmf reports in one line of its
// own, or not at all under /Q.
class QuietStandardError {
public:
    QuietStandardError() : saved_(CopyDescriptor(StandardErrorFd))
    {
        const UniqueFd nowhere = OpenNullForWriting();
        // Without the null device the complaints come through: nothing worse.
        if (saved_.IsOpen() && nowhere.IsOpen()) {
            [[maybe_unused]] const int quiet = CopyDescriptorOnto(nowhere.Get(), StandardErrorFd);
        }
    }
    ~QuietStandardError()
    {
        if (saved_.IsOpen()) {
            [[maybe_unused]] const int back = CopyDescriptorOnto(saved_.Get(), StandardErrorFd);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    UniqueFd saved_;
};

void DiscardSdlLog(void*, int, SDL_LogPriority, const char*) {}

// Whether SDL calls the callback from a thread of its own, under the device's lock, for this
// driver; the sound servers' own libraries (PipeWire, JACK) call it from theirs, whose loop the
// lock would hold up as a whole.
bool FeedsFromItsOwnThread(std::string_view driver)
{
    return driver != "pipewire" && driver != "jack";
}

// SDL's audio subsystem alone, initialised once for the program's whole run, on the driver
// named or SDL's own choice.
bool StartAudioSubsystem(const std::string& driver, std::string& why_not)
{
    static bool started = false;
    if (started) return true;
    // No signal handlers of SDL's: the terminal's own handlers stay in charge.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_LogSetOutputFunction(DiscardSdlLog, nullptr);
    if (!driver.empty()) setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    KeepPulseFromMakingItsRuntimeDirectory();
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        why_not = SDL_GetError();
        return false;
    }
    started = true;
    return true;
}

void StartNamedDriver(const std::string& driver)
{
    std::string why_not;
    if (!StartAudioSubsystem(driver, why_not))
        throw ToolError("the audio driver " + (driver.empty() ? std::string("SDL chose") : driver) +
                        " does not start: " + why_not);
}

} // namespace

std::vector<std::string> AudioDrivers()
{
    std::vector<std::string> names;
    for (int index = 0; index < SDL_GetNumAudioDrivers(); ++index)
        names.emplace_back(SDL_GetAudioDriver(index));
    return names;
}

std::vector<std::string> AudioDevices(const AudioSettings& settings)
{
    const QuietStandardError quiet;
    StartNamedDriver(settings.driver);
    std::vector<std::string> names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int index = 0; index < count; ++index)
        if (const char* name = SDL_GetAudioDeviceName(index, 0)) names.emplace_back(name);
    return names;
}

std::string CurrentAudioDriver()
{
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr ? std::string(driver) : std::string("SDL chose");
}

AudioDevice::Opened AudioDevice::Open(const AudioSettings& settings, FrameSource source)
{
    Opened opened;
    const QuietStandardError quiet;
    if (!settings.driver.empty()) StartNamedDriver(settings.driver);
    if (!StartAudioSubsystem(settings.driver, opened.why_not)) return opened;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver) {
        opened.why_not = "no audio driver";
        return opened;
    }
    if (std::string_view(driver) == "dummy") {
        opened.why_not = "the dummy audio driver plays nothing";
        return opened;
    }

    std::unique_ptr<AudioDevice> device(new AudioDevice());
    device->source_ = std::move(source);
    device->pause_holds_thread_ = FeedsFromItsOwnThread(driver);
    device->channels_ = settings.channels;
    SDL_AudioSpec wanted{};
    wanted.freq = settings.rate_hz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(settings.channels);
    wanted.samples = static_cast<Uint16>(settings.buffer_frames);
    wanted.callback = &AudioDevice::Callback;
    wanted.userdata = device.get();
    SDL_AudioSpec got{};
    // The device may run at a rate of its own, which the frames are then made at: SDL converts
    // the format and the channels where the device wants others, never the rate.
    const char* name = settings.device.empty() ? nullptr : settings.device.c_str();
    device->device_ = SDL_OpenAudioDevice(name, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device->device_ == 0) {
        if (name)
            throw ToolError("the sound device \"" + Printable(settings.device) +
                            "\" does not open: " + SDL_GetError());
        opened.why_not = SDL_GetError();
        return opened;
    }
    device->rate_hz_ = got.freq;
    device->device_frames_ = got.samples;
    PipeEnds end_pipe = MakeNonBlockingPipe();
    if (end_pipe.error != 0) {
        opened.why_not = std::strerror(end_pipe.error);
        return opened;
    }
    device->end_read_ = std::move(end_pipe.read_end);
    device->end_write_ = std::move(end_pipe.write_end);
    opened.device = std::move(device);
    return opened;
}

AudioDevice::~AudioDevice()
{
    if (device_ != 0) {
        if (paused_ && pause_holds_thread_) SDL_UnlockAudioDevice(device_); // or the close waits
        const QuietStandardError quiet;
        SDL_CloseAudioDevice(device_); // waits for a callback that runs
    }
}

void AudioDevice::Start()
{
    SDL_PauseAudioDevice(device_, 0);
}

void AudioDevice::Pause()
{
    if (paused_) return;
    // SDL sets its pause under the lock the callback runs in: no callback runs past this.
    SDL_PauseAudioDevice(device_, 1);
    // Paused, SDL's thread would go on handing the device silence, a buffer at a time; held on
    // that lock it sleeps instead, and the device, still open, runs dry until the resume.
    if (pause_holds_thread_) SDL_LockAudioDevice(device_);
    paused_ = true;
}

void AudioDevice::Resume()
{
    if (!paused_) return;
    if (pause_holds_thread_) SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, 0);
    paused_ = false;
}

void AudioDevice::Drain() const
{
    // The last frames were handed over in the callback that found the end; the device holds at
    // most two of its buffers beyond that.
    const auto buffer =
        std::chrono::duration<double>(static_cast<double>(device_frames_) / rate_hz_);
    std::this_thread::sleep_for(2 * buffer + std::chrono::milliseconds(20));
}

void AudioDevice::Callback(void* self, std::uint8_t* stream, int length)
{
    auto& device = *static_cast<AudioDevice*>(self);
    const auto samples = static_cast<std::size_t>(length) / sizeof(std::int16_t);
    const auto frame_bytes = static_cast<std::size_t>(device.channels_) * sizeof(std::int16_t);
    std::span<std::int16_t> buffer(reinterpret_cast<std::int16_t*>(stream), samples);
    std::size_t frames = 0;
    if (!device.source_ended_.load()) frames = device.source_(buffer);
    std::memset(stream + frames * frame_bytes, 0,
                static_cast<std::size_t>(length) - frames * frame_bytes);
    device.frames_played_.fetch_add(frames);
    if (frames < samples / static_cast<std::size_t>(device.channels_) &&
        !device.source_ended_.exchange(true)) {
        const char byte = 1;
        [[maybe_unused]] const Transfer written = WriteAll(device.end_write_.Get(), &byte, 1);
    }
}
