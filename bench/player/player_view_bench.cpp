// bench/player/player_view_bench.cpp: what standalone play costs with the live view of the
// chip's voices: the CPU while playing beside today's player, and while paused, both through
// SDL's disk driver in real time on a pseudo-terminal; and how long a jump to the end of a long
// song takes.
//
// Today's player is the playcmf in JUKEBOX_BASELINE_BIN_DIR (a build from before the view) on
// the same terminal; without it, this build on a terminal too small for the view, which keeps
// today's one status line.
#include <adplug/opl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "bench/support/bench_figures.h"
#include "bench/support/paired_rounds.h"
#include "tests/support/cmf_writer.h"
#include "tests/support/files.h"
#include "tests/support/shared_corpus.h"
#include "tests/support/work_area.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/song_check.h"
#include "tools/player/song_display.h"
#include "tools/player/song_file.h"
#include "tools/player/song_playback.h"

namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

constexpr int RateHz = 44100;
constexpr auto Settle = 1500ms; // start-up and the first screen, left out of the figure
constexpr auto Measured = 8s;   // the CPU is counted over this much of the song, in ticks of 10 ms
constexpr int Rounds = 5;

// NECRONOM.CMF of the shared songs (126 s) when it is there, else a test song as long.
std::vector<std::uint8_t> LongSong(std::string& called)
{
    const auto shared = SharedCorpus() / "cmf" / "NECRONOM.CMF";
    if (std::filesystem::is_regular_file(shared)) {
        called = "NECRONOM.CMF";
        const std::string bytes = ReadWholeFile(shared);
        return {bytes.begin(), bytes.end()};
    }
    called = "a test song of 126 s";
    return MakeTestSong(126s);
}

struct Contender {
    std::filesystem::path program;
    PtySize size;
    bool pause = false;
};

// How often the process's threads have gone to sleep and woken so far (their context switches,
// given up and taken from them); negative when it is gone.
double Wakes(pid_t pid)
{
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    double wakes = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                wakes += std::stod(line.substr(line.find(':') + 1));
        }
    }
    return error ? -1 : wakes;
}

// The share of a core the player uses over Measured, after Settle (and Space, when it pauses);
// the terminal's output is read all the while, as a terminal would. wakes_per_second, if
// given, hears how often its threads woke meanwhile.
double CpuShare(const std::filesystem::path& directory, const Contender& contender,
                std::vector<double>* wakes_per_second = nullptr)
{
    PtySession player(contender.program, directory, contender.size,
                      {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"}, {"SONG"});
    auto pump_for = [&](std::chrono::milliseconds time) {
        const auto until = BenchClock::now() + time;
        while (BenchClock::now() < until)
            player.Pump(20ms);
    };
    pump_for(Settle);
    if (contender.pause) {
        player.Type(" ");
        pump_for(500ms);
    }
    const double cpu_before = CpuSeconds(player.Pid());
    const double wakes_before = Wakes(player.Pid());
    const auto start = BenchClock::now();
    pump_for(std::chrono::duration_cast<std::chrono::milliseconds>(Measured));
    const double cpu = CpuSeconds(player.Pid()) - cpu_before;
    const double wakes = Wakes(player.Pid()) - wakes_before;
    const Seconds wall = BenchClock::now() - start;
    if (wakes_per_second) wakes_per_second->push_back(wakes / wall.count());
    player.Type("q");
    const auto status = player.WaitForExit(10s);
    if (cpu_before < 0 || !status || *status != 0) return -1;
    return 100.0 * cpu / wall.count();
}

void CpuFigures(const std::filesystem::path& directory, const std::string& called)
{
    const auto ours = ProgramPath("playcmf");
    Contender today{ours, {.columns = 59, .rows = 30}};
    std::string today_is = "this build's one status line (a window of 59x30)";
    if (const char* bin = std::getenv("JUKEBOX_BASELINE_BIN_DIR")) {
        const auto program = std::filesystem::path(bin) / "playcmf";
        if (access(program.c_str(), X_OK) == 0) {
            today = {program, {}};
            today_is = "the playcmf of " + std::string(bin) + " on the same 80x25 terminal";
        }
    }
    if (today.program == ours)
        PrintNote("no JUKEBOX_BASELINE_BIN_DIR with a playcmf: today's player is " + today_is);
    const Contender view{ours, {}};
    const Contender paused{ours, {}, true};
    std::vector<double> playing_wakes, paused_wakes;
    const auto samples =
        PairedRounds(Rounds, {[&] { return CpuShare(directory, view, &playing_wakes); },
                              [&] { return CpuShare(directory, today); },
                              [&] { return CpuShare(directory, paused, &paused_wakes); }});
    if (samples.empty()) {
        PrintNote("a player run failed: no CPU figures");
        return;
    }
    const Spread with_view = SpreadOf(samples[0]);
    const Spread today_spread = SpreadOf(samples[1]);
    const Spread paused_spread = SpreadOf(samples[2]);
    const Spread ratio = RatioSpread(samples[0], samples[1]);
    PrintFigure("CPU while playing with the view (nuked, " + called + "), over today's player's",
                ratio.median, "times " + RoundByRoundText(ratio), "<= 1.3",
                "with the view " + SpreadText(with_view, "% of a core") + "; today's player, " +
                    today_is + ", " + SpreadText(today_spread, "% of a core"));
    PrintFigure("CPU while paused, with the view (" + called + ")", paused_spread.median,
                UnitWithSpread(paused_spread, "% of a core"), "< 0.5",
                "playing with the view " + SpreadText(with_view, "% of a core"));
    const Spread paused_wake_spread = SpreadOf(paused_wakes);
    PrintFigure("wake-ups a second of all the player's threads while paused, SDL's disk driver's "
                "too (" +
                    called + ")",
                paused_wake_spread.median, UnitWithSpread(paused_wake_spread, "a second"), "< 5",
                "playing with the view " + SpreadText(SpreadOf(playing_wakes), "a second"));
}

// A jump to the song's last frame, timed from the key to the chip set, beside the check of
// the same song's music (its events read once).
void JumpFigures(const SongFile& song, const std::string& called)
{
    const double length = CheckSong(song).length.count();
    const auto end = static_cast<std::uint64_t>((length - 0.01) * RateHz);
    auto chip = MakeOplEmulator(OplEmulator::Nuked);
    SongPlayback playback(song, *chip, RateHz, std::chrono::hours(1), 2);
    std::vector<double> jumps, checks;
    for (int round = 0; round < 21; ++round) {
        const bool jump_first = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool jumping = (turn == 0) == jump_first;
            const auto start = BenchClock::now();
            if (jumping) {
                playback.Seek(end);
                if (playback.Position() != end) PrintNote("the jump went elsewhere");
            } else if (CheckSong(song).length.count() != length) {
                PrintNote("the check changed its mind");
            }
            (jumping ? jumps : checks).push_back(Milliseconds(BenchClock::now() - start).count());
            if (jumping) playback.Seek(0);
        }
    }
    const Spread jump = SpreadOf(jumps);
    PrintFigure("a jump to the end of " + called + " (" + MinutesAndSeconds(Seconds(length)) + ")",
                jump.median, UnitWithSpread(jump, "ms"), "< 50",
                "reading its music once (the check before the first note): " +
                    SpreadText(SpreadOf(checks), "ms"));
}

} // namespace

int main()
{
    if (!ProgramsBuilt("player_view_bench", {"playcmf"})) return 1;
    if (SanitizedBuild()) PrintNote("a sanitized build: times are overstated");
    std::string called;
    const std::vector<std::uint8_t> bytes = LongSong(called);
    const SongFile song = ParseSong(bytes);
    JumpFigures(song, called);
    // A Creative Music File too, where the sequencer's own events are replayed.
    std::ifstream creative(SharedCorpus() / "cmf" / "2.CMF", std::ios::binary);
    if (creative) {
        const SongFile other = ParseSong(std::vector<std::uint8_t>(
            std::istreambuf_iterator<char>(creative), std::istreambuf_iterator<char>()));
        JumpFigures(other, "2.CMF");
    }
    WorkArea area;
    {
        std::ofstream out(area.Path() / "SONG.CMF", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    CpuFigures(area.Path(), called);
    return 0;
}
