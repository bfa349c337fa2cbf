// tests/tools/player/playcmf_options_test.cpp: playcmf's options for the sound it makes: a WAV
// down a pipe with exact sizes, loops, several songs in one call, one channel, and the audio
// drivers and devices of SDL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/cmf_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/work_area.h"
#include "tests/tools/player/player_test_support.h"

namespace {

using namespace std::chrono_literals;

std::uint32_t Word(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int index = size - 1; index >= 0; --index)
        value =
            (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(index)]);
    return value;
}

class PlayerOptions : public testing::Test {
protected:
    void SetUp() override
    {
        area_.Write("ONE.CMF", AsText(MakeTestSong(700ms, {.title = "First"})));
        area_.Write("TWO.CMF", AsText(MakeTestSong(400ms, {.title = "Second"})));
    }
    // The WAV file a render of the arguments makes, at 8000 Hz.
    std::string Rendered(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"/Q", "--rate", "8000", "--wav", "out.wav"});
        const ProgramRun run = RunPlayer(area_.Path(), arguments);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        return area_.Read("out.wav");
    }
    // playcmf with its standard output into a pipe, read to its end as a player would.
    ProgramRun RunIntoPipe(std::vector<std::string> arguments)
    {
        return RunProgram({.program = PlayerProgram(),
                           .arguments = std::move(arguments),
                           .directory = area_.Path(),
                           .output_to_pipe = true});
    }
    // Its stereo frames.
    std::size_t RenderedFrames(std::vector<std::string> arguments)
    {
        return WavSamples(Rendered(std::move(arguments))).size() / 2;
    }
    WorkArea area_;
};

TEST_F(PlayerOptions, StreamsAWavDownAPipeWithTheSizesItsBytesHave)
{
    // Resampled from the chip's rate to a low one and a common one, and at the chip's own.
    const std::pair<int, std::uint32_t> cases[] = {{8000, 5600}, {48000, 33600}, {49716, 34802}};
    for (const auto& [rate_hz, frames] : cases) {
        SCOPED_TRACE(std::to_string(rate_hz) + " Hz");
        const std::string rate = std::to_string(rate_hz);
        const ProgramRun run = RunIntoPipe({"--wav", "-", "--rate", rate, "ONE"});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const std::string& wav = run.out;
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(wav.substr(36, 4), "data");
        EXPECT_EQ(Word(wav, 4, 4), wav.size() - 8);
        EXPECT_EQ(Word(wav, 40, 4), wav.size() - 44);
        EXPECT_EQ(Word(wav, 24, 4), static_cast<std::uint32_t>(rate_hz));
        EXPECT_EQ((wav.size() - 44) / 4, frames); // 0.7 s of stereo frames
        // The same file as a render into a file: the message went to stderr, not into the
        // sound.
        const ProgramRun file =
            RunPlayer(area_.Path(), {"/Q", "--rate", rate, "--wav", "out.wav", "ONE"});
        ASSERT_EQ(file.exit_status, 0) << file.err;
        EXPECT_EQ(wav, area_.Read("out.wav"));
    }
}

TEST_F(PlayerOptions, LoopsAndSeveralSongsMakeOneWavOfThemInOrder)
{
    const std::size_t one = RenderedFrames({"ONE"});
    const std::size_t two = RenderedFrames({"TWO"});
    EXPECT_EQ(one, 5600u);
    EXPECT_EQ(two, 3200u);
    EXPECT_EQ(RenderedFrames({"--loop", "2", "ONE"}), 2 * one);
    EXPECT_EQ(RenderedFrames({"ONE", "TWO"}), one + two);
    EXPECT_EQ(RenderedFrames({"--loop", "3", "ONE", "TWO"}), 3 * (one + two));

    // One channel: the mean of the two.
    const auto stereo = WavSamples(Rendered({"ONE"}));
    const std::string mono_file = Rendered({"--mono", "ONE"});
    EXPECT_EQ(Word(mono_file, 22, 2), 1u);
    EXPECT_EQ(Word(mono_file, 40, 4), 2 * one);
    const auto mono = WavSamples(mono_file);
    ASSERT_EQ(mono.size(), one);
    for (std::size_t frame = 0; frame < one; frame += 97)
        EXPECT_EQ(mono[frame], (stereo[2 * frame] + stereo[2 * frame + 1]) / 2);
}

TEST_F(PlayerOptions, TheVolumeScalesARenderAndTakesOnlyItsRange)
{
    const auto full = WavSamples(Rendered({"ONE"}));
    const auto softer = WavSamples(Rendered({"--volume", "-6", "ONE"}));
    ASSERT_EQ(softer.size(), full.size());
    for (std::size_t at = 0; at < full.size(); at += 101)
        EXPECT_NEAR(softer[at], full[at] * 0.501187, 1.0);
    const auto muted = WavSamples(Rendered({"--volume", "mute", "ONE"}));
    EXPECT_EQ(muted, std::vector<std::int16_t>(full.size(), 0));
    for (const char* bad : {"7", "-41", "loud"}) {
        const ProgramRun run = RunPlayer(area_.Path(), {"--volume", bad, "ONE"});
        EXPECT_EQ(run.exit_status, 2) << bad;
        EXPECT_NE(run.err.find("--volume wants a whole number of dB from -40 to 6, or mute"),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(PlayerOptions, RefusesAWavOfFourGibibytesOrMoreBeforeRenderingIt)
{
    // Six seconds at 192,000 Hz, 1000 times over: 4.3 GiB, more than a WAV can count.
    area_.Write("SIX.CMF", AsText(MakeTestSong(6s)));
    const ProgramRun run =
        RunPlayer(area_.Path(), {"--rate", "192000", "--loop", "1000", "--wav", "big.wav", "SIX"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find("more than the 4 GiB a WAV file can hold"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(area_.Path() / "big.wav"));
}

TEST_F(PlayerOptions, PlaysSeveralSongsInOneCallEachInTurn)
{
    // Into a file or a pipe: each song's one line, and no progress line.
    const std::string lines = "Playing ONE.CMF (Creative Music File, 0:00): First\n"
                              "Playing TWO.CMF (Creative Music File, 0:00): Second\n";
    const ProgramRun run = RunPlayer(area_.Path(), {"ONE", "TWO"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_GE(run.took, 1100ms); // both songs' time
    EXPECT_EQ(run.out, lines);
    EXPECT_EQ(LineCount(run.err), 1u) << run.err; // the missing device, told once
    const ProgramRun piped = RunIntoPipe({"ONE", "TWO"});
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_EQ(piped.out, lines);

    // A damaged or missing song among them: nothing plays.
    const ProgramRun missing = RunPlayer(area_.Path(), {"ONE", "THREE"});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.out, ""); // not even the first song's header
    EXPECT_NE(missing.err.find("THREE.CMF: there is no such song"), std::string::npos)
        << missing.err;
}

TEST_F(PlayerOptions, EscGoesOnWithTheNextSongAndQStopsThemAll)
{
    area_.Write("LONG1.CMF", AsText(MakeTestSong(60s, {.title = "Long One"})));
    area_.Write("LONG2.CMF", AsText(MakeTestSong(60s, {.title = "Long Two"})));
    area_.Write("LONG3.CMF", AsText(MakeTestSong(60s, {.title = "Long Three"})));
    PtySession player(PlayerProgram(), area_.Path(), {}, {"SDL_AUDIODRIVER=dummy"},
                      {"LONG1", "LONG2", "LONG3"});
    ASSERT_TRUE(player.WaitForScreenText("Long One"));
    ASSERT_TRUE(player.WaitForScreenText("q stops them all"));
    player.Press(Key::Esc);
    ASSERT_TRUE(player.WaitForScreenText("Long Two"));
    player.Type("q");
    EXPECT_EQ(player.WaitForExit(10s), 0);
    EXPECT_EQ(player.Output().find("Long Three"), std::string::npos);
    EXPECT_TRUE(player.TerminalRestored());
}

TEST_F(PlayerOptions, ListsDriversAndDevicesAndPlaysThroughTheOnesNamed)
{
    const ProgramRun drivers = RunPlayer(area_.Path(), {"--driver", "list"});
    EXPECT_EQ(drivers.exit_status, 0) << drivers.err;
    EXPECT_NE(("\n" + drivers.out).find("\ndisk\n"), std::string::npos) << drivers.out;
    const ProgramRun devices = RunPlayer(area_.Path(), {"--driver", "disk", "--device", "list"});
    EXPECT_EQ(devices.exit_status, 0) << devices.err;
    EXPECT_NE(devices.out, "") << devices.err;
    EXPECT_EQ(devices.err, "");
    // A driver that names no devices (ALSA with an empty configuration) says so, not nothing.
    if (("\n" + drivers.out).find("\nalsa\n") != std::string::npos) {
        area_.Write("empty.conf", "");
        const ProgramRun none =
            RunPlayer(area_.Path(), {"--driver", "alsa", "--device", "list"},
                      {"ALSA_CONFIG_PATH=" + (area_.Path() / "empty.conf").string()});
        EXPECT_EQ(none.exit_status, 0) << none.err;
        EXPECT_EQ(none.out, "");
        EXPECT_EQ(none.err, "playcmf: the audio driver alsa names no sound devices\n");
    }

    // The disk driver, by name and with a buffer of our choosing, gets the song's frames.
    const std::string disk = (area_.Path() / "disk.raw").string();
    const ProgramRun played =
        RunPlayer(area_.Path(), {"/Q", "--driver", "disk", "--buffer", "256", "--mono", "TWO"},
                  {"SDL_DISKAUDIOFILE=" + disk, "SDL_DISKAUDIODELAY=0"});
    EXPECT_EQ(played.exit_status, 0) << played.err;
    EXPECT_EQ(played.out + played.err, "");
    // One channel of 16 bits: two bytes a frame, at least the song's 0.4 s at 44100 Hz.
    EXPECT_GE(area_.Read("disk.raw").size(), 2u * 17640u);

    const ProgramRun no_driver = RunPlayer(area_.Path(), {"--driver", "nosuchdriver", "TWO"});
    EXPECT_EQ(no_driver.exit_status, 1);
    EXPECT_EQ(LineCount(no_driver.err), 1u) << no_driver.err;
    EXPECT_NE(no_driver.err.find("nosuchdriver"), std::string::npos) << no_driver.err;
}

} // namespace
