// tests/tools/player/callback_allocation_test.cpp: the sound device's callback takes nothing
// from the heap once it has run once: every operator new of this program is counted while the
// callback runs, on SDL's disk driver writing to /dev/null as fast as it can.
#include <adplug/opl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <new>
#include <thread>

#include "tests/support/cmf_writer.h"
#include "tests/support/files.h"
#include "tests/support/shared_corpus.h"
#include "tools/player/audio_device.h"
#include "tools/player/live_play.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/song_file.h"
#include "tools/player/song_playback.h"

namespace {

std::atomic<long> allocations_in_callback{0};
thread_local bool counting = false;

void* Allocate(std::size_t size)
{
    if (counting) allocations_in_callback.fetch_add(1);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

using namespace std::chrono_literals;

// Plays the first two seconds of the song at 48,000 Hz on the disk driver, stereo and mono, on
// the default emulator and another, counting what each call after the first allocates.
void ExpectNoAllocationAfterTheFirstCall(const SongFile& song)
{
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    for (const bool mono : {false, true}) {
        for (const OplEmulator emulator : {OplEmulator::Nuked, OplEmulator::Ken}) {
            SCOPED_TRACE(std::string(OplEmulatorName(emulator)) + (mono ? ", mono" : ""));
            auto chip = MakeOplEmulator(emulator);
            std::optional<SongPlayback> playback;
            FrameSource sound;
            std::atomic<int> calls{0};
            allocations_in_callback = 0;
            AudioSettings settings;
            settings.driver = "disk";
            settings.rate_hz = 48000;
            settings.channels = mono ? 1 : 2;
            auto opened = AudioDevice::Open(settings, [&](std::span<std::int16_t> samples) {
                counting = calls.fetch_add(1) > 0;
                const std::size_t frames = sound(samples);
                counting = false;
                return frames;
            });
            ASSERT_TRUE(opened.device) << opened.why_not;
            AudioDevice& device = *opened.device;
            playback.emplace(song, *chip, device.RateHz(), 2s, mono ? 1 : 2);
            playback->SetVolume(Volume::Decibels(-6)); // the volume's scaling on the way
            sound = LiveSource(*playback);
            device.Start();
            const auto give_up = std::chrono::steady_clock::now() + 60s;
            while (!device.SourceEnded() && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(5ms);
            ASSERT_TRUE(device.SourceEnded());
            opened.device.reset();
            EXPECT_EQ(playback->Position(), 2u * 48000u);
            EXPECT_GT(calls.load(), 100);
            EXPECT_EQ(allocations_in_callback.load(), 0);
        }
    }
}

TEST(AudioCallback, TakesNothingFromTheHeapAfterItsFirstCall)
{
    ExpectNoAllocationAfterTheFirstCall(ParseSong(MakeTestSong(3s)));
}

// The other kind of song, played by libadplug's player.
TEST(AudioCallback, TakesNothingFromTheHeapForAMacsOperaSong)
{
    SKIP_WITHOUT_SHARED_CORPUS("cmf");
    const std::string bytes = ReadWholeFile(SharedCorpus() / "cmf" / "NECRONOM.CMF");
    const SongFile song = ParseSong({bytes.begin(), bytes.end()});
    ASSERT_EQ(song.format, SongFormat::MacsOpera);
    ExpectNoAllocationAfterTheFirstCall(song);
}

} // namespace
