// tests/tools/player/audio_device_test.cpp: the sound device paused and resumed, on SDL's disk
// driver in the test's own process: after a pause the source is asked for nothing more than
// the buffer being filled, nothing reaches the device, and the device, still open, goes on
// asking after the resume.
#include "tools/player/audio_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/work_area.h"

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& test)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!test()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(AudioDevice, APauseHandsTheDeviceNoFrameBeyondTheBufferBeingFilled)
{
    WorkArea area;
    const auto disk = area.Path() / "disk.raw";
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    std::atomic<std::uint64_t> handed{0};
    auto opened = AudioDevice::Open(
        {.rate_hz = 44100, .channels = 2, .buffer_frames = 512, .driver = "disk", .device = ""},
        [&](std::span<std::int16_t> samples) {
            handed += samples.size() / 2;
            return samples.size() / 2;
        });
    ASSERT_TRUE(opened.device) << opened.why_not;
    AudioDevice& device = *opened.device;
    const auto buffer = static_cast<std::uint64_t>(device.BufferFrames());
    device.Start();
    ASSERT_TRUE(WaitFor([&] { return handed.load() >= 4 * buffer; }));
    for (int round = 0; round < 3; ++round) {
        const std::uint64_t before = handed.load(); // the key is read
        device.Pause();
        const std::uint64_t paused = handed.load();
        EXPECT_LE(paused - before, buffer);
        std::this_thread::sleep_for(20ms);
        // Nor does SDL hand the device silence meanwhile: its thread sleeps.
        const auto written = std::filesystem::file_size(disk);
        std::this_thread::sleep_for(150ms); // a dozen buffers' time
        EXPECT_EQ(handed.load(), paused);
        EXPECT_EQ(std::filesystem::file_size(disk), written);
        EXPECT_EQ(device.FramesPlayed(), paused);
        device.Resume();
        EXPECT_TRUE(WaitFor([&] { return handed.load() >= paused + 2 * buffer; }));
    }
}

} // namespace
