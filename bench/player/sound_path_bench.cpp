// bench/player/sound_path_bench.cpp: the sound as playcmf makes it, beside today's path, in one
// run: the frequency response at 44,100 and 48,000 Hz against a band-limited reference of the
// render at the chip's own rate (SoX's very-high-quality rate, run on that render); and the
// render speed of each emulator, the CPU while playing and the start-up to the first audio
// callback through SDL's disk driver, each beside the playcmf of another build, in pairs in
// random order, medians with their quartiles.
//
// Today's path is the playcmf in JUKEBOX_BASELINE_BIN_DIR: a build of the player from before
// the resampling (its emulators at the rate asked, the Nuked wrapper's linear interpolation).
// Without it the frequency response is still measured, for this build alone.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "bench/support/bench_figures.h"
#include "bench/support/paired_rounds.h"
#include "tests/support/cmf_writer.h"
#include "tests/support/shared_corpus.h"
#include "tests/support/work_area.h"
#include "tools/player/opl_emulators.h"

namespace {

using namespace std::chrono_literals;

constexpr int SpeedRounds = 5;
// Rounds of 5 s of play: with five, one hiccup of the shared machine moved the median by a fifth.
constexpr int CpuRounds = 9;
constexpr int StartRounds = 101;          // each a few milliseconds: enough for a steady median
constexpr const char* SongSeconds = "60"; // of each song, for the response and the speed
constexpr const char* PlaySeconds = "5";  // of real-time play, for the CPU

struct Player {
    std::string name; // "ours", "today's"
    std::filesystem::path program;
};

std::optional<Player> Baseline()
{
    const char* bin = std::getenv("JUKEBOX_BASELINE_BIN_DIR");
    if (!bin) return std::nullopt;
    const auto program = std::filesystem::path(bin) / "playcmf";
    if (access(program.c_str(), X_OK) != 0) return std::nullopt;
    return Player{"today's", program};
}

// What a command writes on standard output and standard error, or nothing when it fails.
std::optional<std::string> Output(const std::string& command)
{
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string text;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        text.append(chunk, got);
    if (pclose(pipe) != 0) return std::nullopt;
    return text;
}

bool Render(const Player& player, const WorkArea& area, const std::string& song, int rate_hz,
            const std::string& wav, const std::string& emulator = "nuked")
{
    return TimedRun(area.Path(),
                    {player.program.string(), "/Q", "--wav", wav, "--rate", std::to_string(rate_hz),
                     "--emulator", emulator, "--max-seconds", SongSeconds, song})
               .count() >= 0;
}

// The level in dB of the left channel between two frequencies (to half the rate when high is
// 0), through SoX's band-pass filter with narrow edges.
std::optional<double> BandLevel(const std::filesystem::path& wav, double low, double high)
{
    char band[64];
    if (high > 0)
        std::snprintf(band, sizeof band, "%.0f-%.0f", low, high);
    else
        std::snprintf(band, sizeof band, "%.0f", low);
    const auto text = Output("sox '" + wav.string() + "' -n remix 1 sinc -t 100 " + band + " stat");
    if (!text) return std::nullopt;
    const auto at = text->find("RMS     amplitude:");
    if (at == std::string::npos) return std::nullopt;
    const double rms = std::strtod(text->c_str() + at + 18, nullptr);
    return 20 * std::log10(rms + 1e-12);
}

struct Band {
    std::string name;
    double low, high; // high 0: half the rate
};

std::vector<Band> BandsFor(int rate_hz)
{
    const double half = rate_hz / 2.0;
    char top[64];
    std::snprintf(top, sizeof top, "%.2f-%.2f kHz", (half - 1500) / 1000, half / 1000);
    return {{"0.2-12 kHz", 200, 12000}, {"12-20 kHz", 12000, 20000}, {top, half - 1500, 0}};
}

// Each song at each rate: ours and today's against the reference, band by band, and the
// worst third of an octave between 220 Hz and 18 kHz.
void FrequencyResponse(const std::vector<std::pair<std::string, std::string>>& songs,
                       const WorkArea& area, const Player& ours, const std::optional<Player>& today)
{
    for (const auto& [song, called] : songs) {
        if (!Render(ours, area, song, ChipRateHz, "native.wav")) {
            PrintNote("the render of " + called + " at the chip's rate failed");
            return;
        }
        for (const int rate_hz : {44100, 48000}) {
            const std::string rate = std::to_string(rate_hz);
            const auto reference = area.Path() / ("reference" + rate + ".wav");
            // Floating-point out, undithered: nothing of the reference's own is added or cut.
            if (!Output("sox -D '" + (area.Path() / "native.wav").string() +
                        "' -e floating-point -b 32 '" + reference.string() + "' rate -v " + rate)) {
                PrintNote("sox did not make the reference");
                return;
            }
            std::vector<std::pair<const Player*, std::filesystem::path>> made;
            if (Render(ours, area, song, rate_hz, "ours.wav"))
                made.push_back({&ours, area.Path() / "ours.wav"});
            if (today && Render(*today, area, song, rate_hz, "today.wav"))
                made.push_back({&*today, area.Path() / "today.wav"});
            auto deviation = [&](const std::filesystem::path& wav, const Band& band) {
                const auto level = BandLevel(wav, band.low, band.high);
                const auto expected = BandLevel(reference, band.low, band.high);
                return level && expected ? std::optional<double>(*level - *expected) : std::nullopt;
            };
            const std::string where = called + " at " + rate + " Hz";
            for (const Band& band : BandsFor(rate_hz)) {
                const bool top = band.high == 0;
                std::vector<std::optional<double>> found;
                for (const auto& [player, wav] : made)
                    found.push_back(deviation(wav, band));
                if (found.empty() || !found[0]) {
                    PrintNote("no level for " + band.name + " of " + where);
                    continue;
                }
                char peer[96] = "";
                if (found.size() > 1 && found[1])
                    std::snprintf(peer, sizeof peer, "today's path %+.2f dB", *found[1]);
                // The top band may lie below the reference (a gentler filter's edge), not
                // above it; the others either way.
                PrintFigure("frequency response, " + where + ", " + band.name +
                                (top ? ": ours above SoX rate -v" : ": ours off SoX rate -v"),
                            top ? *found[0] : std::abs(*found[0]), "dB",
                            top ? "<= 1" : (band.low < 12000 ? "<= 0.2" : "<= 0.5"), peer);
            }
            // The worst third of an octave, as a note.
            for (const auto& [player, wav] : made) {
                double worst = 0, worst_centre = 1000;
                for (int third = -6; third <= 12; ++third) {
                    const double centre = 1000 * std::pow(2.0, third / 3.0);
                    const auto off = deviation(wav, {"", centre / std::pow(2.0, 1 / 6.0),
                                                     centre * std::pow(2.0, 1 / 6.0)});
                    if (off && std::abs(*off) >= std::abs(worst)) {
                        worst = *off;
                        worst_centre = centre;
                    }
                }
                char text[160];
                std::snprintf(text, sizeof text,
                              "%s, %s: the third of an octave furthest from SoX rate -v "
                              "(220 Hz to 18 kHz) is at %.0f Hz, %+.2f dB",
                              where.c_str(), player->name.c_str(), worst_centre, worst);
                PrintNote(text);
            }
        }
    }
}

// Ours over today's, with both medians and the spread of the round-by-round ratio.
void PrintPaired(const std::string& what, const std::vector<std::vector<double>>& samples,
                 const std::string& unit, const std::string& goal)
{
    if (samples.size() < 2 || samples[0].empty()) {
        PrintNote(what + ": a run failed");
        return;
    }
    const Spread ours = SpreadOf(samples[0]);
    const Spread today = SpreadOf(samples[1]);
    PrintFigure(what + ", ours", ours.median, UnitWithSpread(ours, unit), "",
                "today's path " + SpreadText(today, unit));
    const Spread ratio = RatioSpread(samples[0], samples[1]);
    PrintFigure(what + ": ours over today's", ours.median / today.median, RoundByRoundText(ratio),
                goal, "today's path");
}

// Real time over render time, of the song's first minute, as a program run.
double RenderSpeed(const Player& player, const WorkArea& area, const std::string& song,
                   const std::string& emulator)
{
    const auto took = TimedRun(area.Path(), {player.program.string(), "/Q", "--wav", "/dev/null",
                                             "--rate", "44100", "--emulator", emulator,
                                             "--max-seconds", SongSeconds, song});
    if (took.count() < 0) return -1;
    return std::atof(SongSeconds) * 1000.0 / took.count();
}

// playcmf /Q on SDL's disk driver: paced as a real device would take the buffers, or as fast
// as the player fills them.
pid_t StartPlayer(const Player& player, const WorkArea& area, const std::string& song,
                  const std::string& seconds, const std::string& disk_file, bool pace)
{
    return StartOnDiskDriver(player.program, area.Path(), {"/Q", "--max-seconds", seconds, song},
                             disk_file, pace);
}

// The share of a core the player used over its whole run of a few seconds in real time.
double PlayingCpu(const Player& player, const WorkArea& area, const std::string& song)
{
    const auto start = BenchClock::now();
    const pid_t child =
        StartPlayer(player, area, song, PlaySeconds, (area.Path() / "play.raw").string(), true);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const double wall = std::chrono::duration<double>(BenchClock::now() - start).count();
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return 100.0 * cpu / wall;
}

// From the start of the program to the first frames of the song on the device, in
// milliseconds: what the first audio callback gave (the paused device before it is given
// silence). The disk driver is not paced here: a real device takes the first buffer at once.
double StartUp(const Player& player, const WorkArea& area, const std::string& song)
{
    const std::string disk = (area.Path() / "start.raw").string();
    std::filesystem::remove(disk);
    const auto start = BenchClock::now();
    const pid_t child = StartPlayer(player, area, song, "1", disk, false);
    const double took = MillisecondsUntilSound(disk, start, 20us);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return took;
}

} // namespace

int main()
{
    if (!ProgramsBuilt("sound_path_bench", {"playcmf"})) return 1;
    if (SanitizedBuild()) PrintNote("a sanitized build: times are overstated");
    const Player ours{"ours", ProgramPath("playcmf")};
    const std::optional<Player> today = Baseline();
    if (!today)
        PrintNote("no JUKEBOX_BASELINE_BIN_DIR with a playcmf: today's path is not measured");

    WorkArea area;
    std::vector<std::pair<std::string, std::string>> songs;
    for (const char* name : {"2.CMF", "NECRONOM.CMF"}) {
        const auto shared = SharedCorpus() / "cmf" / name;
        if (std::filesystem::exists(shared)) {
            area.CopyIn(shared, name);
            songs.push_back({name, name});
        }
    }
    if (songs.empty()) {
        PrintNote("no shared songs: one test song stands for them");
        WriteCmf(area.Path() / "TEST.CMF", MakeTestSong(20s));
        songs.push_back({"TEST.CMF", "a test song"});
    }
    if (!Output("sox --version"))
        PrintNote("no sox: the frequency response is not measured");
    else
        FrequencyResponse(songs, area, ours, today);

    if (!today) return 0;
    const std::string song = songs.front().first;
    const std::string called = songs.front().second;
    for (const auto& info : OplEmulators()) {
        const std::string emulator(info.name);
        const auto samples =
            PairedRounds(SpeedRounds, {[&] { return RenderSpeed(ours, area, song, emulator); },
                                       [&] { return RenderSpeed(*today, area, song, emulator); }});
        PrintPaired("render speed, " + emulator + " (" + called + ", first minute, 44,100 Hz)",
                    samples, "x real time",
                    info.emulator == OplEmulator::Nuked ? ">= 0.9" : ">= 0.5");
    }
    PrintPaired("CPU while playing in real time (nuked, " + called + ", SDL's disk driver)",
                PairedRounds(CpuRounds, {[&] { return PlayingCpu(ours, area, song); },
                                         [&] { return PlayingCpu(*today, area, song); }}),
                "% of a core", "<= 1.2");
    PrintPaired("start-up to the first audio callback's sound (SDL's disk driver)",
                PairedRounds(StartRounds, {[&] { return StartUp(ours, area, song); },
                                           [&] { return StartUp(*today, area, song); }}),
                "ms", "<= 1.1");
    return 0;
}
