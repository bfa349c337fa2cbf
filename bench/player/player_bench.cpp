// bench/player/player_bench.cpp: how fast each OPL emulator renders a whole song, and what the
// real playcmf costs while it plays: start-up to first sound, CPU, resident memory.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <adplug/opl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "bench/support/bench_figures.h"
#include "tests/support/cmf_writer.h"
#include "tests/support/files.h"
#include "tests/support/shared_corpus.h"
#include "tests/support/work_area.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/song_check.h"
#include "tools/player/song_file.h"
#include "tools/player/song_player.h"
#include "tools/player/song_renderer.h"

namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

constexpr int RateHz = 44100;

// 2.CMF of the shared songs (143 s, rhythm mode, 24 instruments) when it is there.
std::vector<std::uint8_t> BenchSong(std::string& called)
{
    const auto shared = SharedCorpus() / "cmf" / "2.CMF";
    if (std::filesystem::is_regular_file(shared)) {
        called = "2.CMF";
        const std::string bytes = ReadWholeFile(shared);
        return {bytes.begin(), bytes.end()};
    }
    called = "a test song of 60 s";
    return MakeTestSong(60s);
}

// Render time of the whole song, the best of three.
Seconds RenderTime(const SongFile& song, OplEmulator emulator, Seconds& length)
{
    Seconds best(1e9);
    for (int round = 0; round < 3; ++round) {
        const auto start = BenchClock::now();
        auto chip = MakeOplEmulator(emulator);
        auto player = MakeSongPlayer(song, *chip);
        SongRenderer renderer(*player, *chip, RateHz, std::chrono::hours(1));
        std::vector<std::int16_t> buffer(2 * 4096);
        while (!renderer.Ended())
            renderer.Render(buffer);
        best = std::min<Seconds>(best, BenchClock::now() - start);
        length = Seconds(static_cast<double>(renderer.FramesRendered()) / RateHz);
    }
    return best;
}

pid_t StartPlayer(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                  const std::string& disk_file, bool pace)
{
    return StartOnDiskDriver(ProgramPath("playcmf"), directory, arguments, disk_file, pace);
}

// From the start of the program to the first sample that is not silence on the device. The
// disk driver is not paced here: a real device takes the first buffer at once, where the paced
// disk driver would first sleep for two buffers' time.
double StartUpMilliseconds(const std::filesystem::path& directory)
{
    std::vector<double> times;
    for (int round = 0; round < 7; ++round) {
        const std::string disk = (directory / ("start" + std::to_string(round) + ".raw")).string();
        const auto start = BenchClock::now();
        const pid_t child =
            StartPlayer(directory, {"/Q", "--max-seconds", "1", "SONG"}, disk, false);
        const double took = MillisecondsUntilSound(disk, start, 200us);
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        if (took >= 0) times.push_back(took);
    }
    return Median(times);
}

// The largest song a file may hold: one long melody of four-byte events, turned damaged by an
// undefined status byte at its very end, so that the check reads all of it.
std::vector<std::uint8_t> LargestDamagedSong()
{
    CmfSong song;
    song.events.clear();
    const std::size_t events = (MaximumSongBytes - 1024) / 4;
    for (std::size_t index = 0; index < events; ++index)
        song.events.push_back({index % 2 == 0 ? 0u : 1u,
                               {static_cast<std::uint8_t>(index % 2 == 0 ? 0x90 : 0x80), 60, 100}});
    song.events.push_back({0, {0xF4}});
    song.end_of_track = false;
    return CmfBytes(song);
}

// The check of a song's whole music before its first note, beside its peer, the reading of the
// header alone (a copy of the bytes and their header's checks), in random order; medians of 21
// and the spread of each.
void CheckFigures(const std::vector<std::uint8_t>& bytes, const std::string& called,
                  const std::string& goal)
{
    std::vector<double> checks, parses;
    std::mt19937 random(12345);
    for (int round = 0; round < 21; ++round) {
        const bool check_first = random() % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool checking = (turn == 0) == check_first;
            const auto start = BenchClock::now();
            const SongFile song = ParseSong(bytes);
            if (checking) {
                const SongCheck check = CheckSong(song);
                if (check.damage && check.damage->empty()) PrintNote("an empty verdict");
            }
            const double took = Milliseconds(BenchClock::now() - start).count();
            (checking ? checks : parses).push_back(took);
        }
    }
    auto spread = [](const std::vector<double>& values) {
        char text[96];
        std::snprintf(text, sizeof text, "%.3f ms (%.3f to %.3f)", Median(values),
                      *std::min_element(values.begin(), values.end()),
                      *std::max_element(values.begin(), values.end()));
        return std::string(text);
    };
    PrintFigure("reading and checking the whole music before the first note (" + called + ")",
                Median(checks), "ms", goal, "the header alone: " + spread(parses));
    PrintNote("the check of " + called + ": " + spread(checks));
}

} // namespace

int main()
{
    if (!ProgramsBuilt("player_bench", {"playcmf"})) return 1;
    if (SanitizedBuild()) PrintNote("a sanitized build: times and memory are overstated");
    std::string called;
    const SongFile song = ParseSong(BenchSong(called));

    std::printf("render speed of %s at %d Hz stereo, the whole song, best of 3:\n", called.c_str(),
                RateHz);
    double fastest = 0;
    std::string fastest_name;
    for (const auto& info : OplEmulators()) {
        Seconds length{};
        const Seconds took = RenderTime(song, info.emulator, length);
        const double speed = length / took;
        const std::string name = std::string(info.name);
        PrintFigure("render speed, " + name + " (" + called + ", 44,100 Hz stereo)", speed,
                    "x real time", info.emulator == OplEmulator::Nuked ? ">= 25" : "");
        if (speed > fastest) {
            fastest = speed;
            fastest_name = name;
        }
    }
    PrintFigure("render speed of the fastest emulator (" + fastest_name + ")", fastest,
                "x real time", ">= 100");

    CheckFigures(song.bytes, called, "< 5");
    CheckFigures(LargestDamagedSong(), "a damaged song of 4 MB, the largest a song may be",
                 "< 100");

    WorkArea area;
    {
        std::ofstream out(area.Path() / "SONG.CMF", std::ios::binary);
        out.write(reinterpret_cast<const char*>(song.bytes.data()),
                  static_cast<std::streamsize>(song.bytes.size()));
    }
    PrintFigure("start-up to first sound: playcmf /Q through SDL's disk driver (median of 7)",
                StartUpMilliseconds(area.Path()), "ms", "< 30");

    // Ten seconds of real-time playback with the default emulator.
    const std::string disk = (area.Path() / "play.raw").string();
    const auto start = BenchClock::now();
    const pid_t child = StartPlayer(area.Path(), {"/Q", "--max-seconds", "10", "SONG"}, disk, true);
    std::this_thread::sleep_for(3s);
    const long resident_kilobytes = ResidentKilobytes(child);
    std::this_thread::sleep_for(6500ms);
    const double cpu_seconds = CpuSeconds(child);
    const Seconds wall = BenchClock::now() - start;
    int status = 0;
    waitpid(child, &status, 0);
    PrintFigure("CPU while playing in real time (nuked, 44,100 Hz, " + called + ")",
                100.0 * cpu_seconds / wall.count(), "% of a core", "< 5");
    PrintFigure("resident memory (VmRSS) while playing",
                static_cast<double>(resident_kilobytes) / 1024.0, "MB", "< 12");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        PrintNote("playcmf did not end with status 0");
    return 0;
}
