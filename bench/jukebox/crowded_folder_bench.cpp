// bench/jukebox/crowded_folder_bench.cpp: the real jukebox in folders that hold much more than
// its archives, each figure beside its peer in the same run (every round runs both, in a random
// order): start to the complete archive grid against `ls -l` of the archives, Enter to the song
// grid against `unzip -l` of the archive, the pause between two songs, and the jukebox's memory
// in a folder of 30,000 entries.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_figures.h"
#include "bench/support/paired_rounds.h"
#include "tests/support/cmf_writer.h"
#include "tests/support/pty_session.h"
#include "tests/support/work_area.h"
#include "tests/support/zip_writer.h"

namespace {

using namespace std::chrono_literals;

constexpr int Rounds = 15;
constexpr int PlayedSongs = 16;
constexpr auto PlayedSongLength = 200ms;
constexpr const char* ListArchives = "ls -l *.ZIP *.zip > x";

std::string Numbered(const char* pattern, int number)
{
    char name[64];
    std::snprintf(name, sizeof name, pattern, number);
    return name;
}

// Archives named the three ways a user's are: as their own alias, in lower case, and long.
void AddArchives(const WorkArea& area, int count)
{
    const std::string archive = ZipBytes({{"JAZZ.CMF", MakeTestSong(PlayedSongLength)}});
    const char* const kinds[] = {"ARCH%04d.ZIP", "arc%05d.zip", "my archive %d.zip"};
    for (int number = 0; number < count; ++number)
        area.Write(Numbered(kinds[number % 3], number), archive);
}

// What else a music folder holds: extracted songs, pictures, texts, other music.
void AddOtherFiles(const WorkArea& area, int count)
{
    const char* const kinds[] = {"song %04d.cmf", "IMG_%04d.JPG", "notes %d.txt",
                                 "track%04d.mp3", "SONG%04d.CMF", "cover %d.jpeg"};
    for (int number = 0; number < count; ++number)
        std::ofstream(area.Path() / Numbered(kinds[number % 6], number), std::ios::binary);
}

std::string SongName(int number)
{
    return Numbered("SONG%03d", number);
}

void WriteSongArchive(const WorkArea& area)
{
    std::vector<ZipEntry> songs;
    const auto song = MakeTestSong(PlayedSongLength);
    for (int number = 1; number <= 300; ++number)
        songs.emplace_back(SongName(number) + ".CMF", song);
    WriteZip(area.Path() / "SONGS.ZIP", songs);
}

bool PickerShown(const TerminalEmulator& screen)
{
    return screen.Contains("SONG FILE");
}

// The song grid's first screen is complete: the last of its 128 cells and the first highlight.
bool SongGridComplete(const TerminalEmulator& screen)
{
    return screen.Contains("ARROW KEYS MOVE") && ShowsAt(screen, 22, 68, "SONG128 ") &&
           ShowsAt(screen, 7, 5, "SONG001 ", 0x70);
}

void Stop(PtySession& jukebox)
{
    jukebox.Signal(SIGTERM);
    jukebox.WaitForExit(10s);
}

double MillisecondsSince(BenchClock::time_point start)
{
    return Milliseconds(BenchClock::now() - start).count();
}

// The jukebox's start to its complete archive grid, or a negative time when it does not come.
double StartToPicker(const WorkArea& area, const std::vector<std::string>& environment)
{
    const auto start = BenchClock::now();
    PtySession jukebox(ProgramPath("jukebox"), area.Path(), {}, environment);
    const bool shown = WaitForScreen(jukebox, PickerShown);
    const double took = MillisecondsSince(start);
    if (!shown) PrintNote("the archive picker did not appear:\n" + jukebox.Screen().Picture());
    Stop(jukebox);
    return shown ? took : -1;
}

double Run(const WorkArea& area, const std::vector<std::string>& command)
{
    return TimedRun(area.Path(), command).count();
}

void PrintPair(const std::string& what, const std::vector<std::vector<double>>& samples,
               const std::string& peer_name, const std::string& goal_ms, double goal_ratio)
{
    if (samples.empty()) {
        PrintNote(what + ": a run failed");
        return;
    }
    const Spread ours = SpreadOf(samples[0]);
    const Spread peer = SpreadOf(samples[1]);
    PrintFigure(what, ours.median, UnitWithSpread(ours, "ms"), goal_ms,
                peer_name + " " + SpreadText(peer, "ms"));
    const Spread ratio = RatioSpread(samples[0], samples[1]);
    char goal[32];
    std::snprintf(goal, sizeof goal, "<= %g", goal_ratio);
    PrintFigure(what + ": ratio of the medians", ours.median / peer.median, RoundByRoundText(ratio),
                goal, peer_name);
}

void MeasureStart(const std::string& what, const WorkArea& area,
                  const std::vector<std::string>& environment)
{
    const auto samples =
        PairedRounds(Rounds, {[&] { return StartToPicker(area, environment); },
                              [&] {
                                  return Run(area, {"/bin/sh", "-c", ListArchives});
                              }});
    PrintPair("start to the complete archive grid, " + what, samples,
              std::string("sh -c '") + ListArchives + "'", "", 3);
}

// Enter on the archive to the complete song grid, or a negative time.
double EnterToSongGrid(const WorkArea& area, const std::vector<std::string>& environment)
{
    PtySession jukebox(ProgramPath("jukebox"), area.Path(), {}, environment);
    if (!WaitForScreen(jukebox, PickerShown)) {
        PrintNote("the archive picker did not appear:\n" + jukebox.Screen().Picture());
        return -1;
    }
    WaitUntilQuiet(jukebox, 100ms);
    const auto start = BenchClock::now();
    jukebox.Press(Key::Enter);
    const bool shown = WaitForScreen(jukebox, SongGridComplete);
    const double took = MillisecondsSince(start);
    if (!shown) PrintNote("the song grid did not appear:\n" + jukebox.Screen().Picture());
    Stop(jukebox);
    return shown ? took : -1;
}

// The jukebox plays the first songs of the archive; from one song's "NOW PLAYING" to the next
// one's is the song's length plus the pause between them. The pauses, or none on a failure.
std::vector<double> Pauses(const WorkArea& area, const std::vector<std::string>& environment)
{
    PtySession jukebox(ProgramPath("jukebox"), area.Path(), {}, environment);
    const auto shows = [&](const std::string& text) {
        return WaitForScreen(
            jukebox, [&](const TerminalEmulator& screen) { return screen.Contains(text); }, 20s);
    };
    if (!shows("SONG FILE")) return {};
    jukebox.Press(Key::Enter);
    if (!shows("ARROW KEYS MOVE")) return {};
    for (int song = 1; song <= PlayedSongs; ++song)
        jukebox.Press({Key::Enter, Key::Down});
    jukebox.Press(Key::Esc);
    std::vector<BenchClock::time_point> starts;
    for (int song = 1; song <= PlayedSongs; ++song) {
        if (!shows("NOW PLAYING: " + SongName(song))) {
            PrintNote("song " + std::to_string(song) + " did not start:\n" +
                      jukebox.Screen().Picture());
            return {};
        }
        starts.push_back(BenchClock::now());
    }
    jukebox.WaitForExit(20s);
    std::vector<double> pauses;
    for (std::size_t at = 1; at < starts.size(); ++at)
        pauses.push_back(Milliseconds(starts[at] - starts[at - 1] - PlayedSongLength).count());
    return pauses;
}

void MeasureSongArchive(const std::vector<std::string>& environment)
{
    WorkArea crowded;
    WriteSongArchive(crowded);
    AddOtherFiles(crowded, 5000);
    // The same in a folder that holds just the archive, in the same rounds: what the folder costs.
    WorkArea plain;
    WriteSongArchive(plain);
    const auto samples =
        PairedRounds(Rounds, {[&] { return EnterToSongGrid(crowded, environment); },
                              [&] {
                                  return Run(crowded, {"/usr/bin/unzip", "-l", "SONGS.ZIP"});
                              },
                              [&] { return EnterToSongGrid(plain, environment); }});
    PrintPair("Enter to the complete song grid, 300-song archive among 5,000 other files", samples,
              "unzip -l", "< 30", 3);
    if (!samples.empty()) {
        const Spread alone = SpreadOf(samples[2]);
        PrintFigure("Enter to the complete song grid, the archive alone in its folder",
                    alone.median, UnitWithSpread(alone, "ms"));
    }

    // The pauses in both folders, each played once, in a random order.
    std::vector<double> crowded_pauses, plain_pauses;
    const auto pause_samples = PairedRounds(1, {[&] {
                                                    crowded_pauses = Pauses(crowded, environment);
                                                    return crowded_pauses.empty() ? -1.0 : 0.0;
                                                },
                                                [&] {
                                                    plain_pauses = Pauses(plain, environment);
                                                    return plain_pauses.empty() ? -1.0 : 0.0;
                                                }});
    if (pause_samples.empty()) {
        PrintNote("the pauses between songs could not be measured");
        return;
    }
    const Spread crowded_spread = SpreadOf(crowded_pauses);
    PrintFigure("pause between two songs, archive among 5,000 other files (" +
                    std::to_string(crowded_pauses.size()) + " pauses)",
                crowded_spread.median, UnitWithSpread(crowded_spread, "ms"), "< 30",
                "folder of the archive alone " + SpreadText(SpreadOf(plain_pauses), "ms"));
}

long PeakKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// The jukebox's peak resident memory from its start through one played song, or -1.
double PeakMegabytes(const WorkArea& area, const std::vector<std::string>& environment)
{
    PtySession jukebox(ProgramPath("jukebox"), area.Path(), {}, environment);
    const auto shows = [&](const std::string& text) {
        return WaitForScreen(
            jukebox, [&](const TerminalEmulator& screen) { return screen.Contains(text); }, 30s);
    };
    if (!shows("SONG FILE")) return -1;
    jukebox.Press(Key::Enter);
    if (!shows("ARROW KEYS MOVE")) return -1;
    jukebox.Press({Key::Enter, Key::Esc});
    if (!shows("NOW PLAYING")) return -1;
    jukebox.Pump(100ms);
    const long peak = PeakKilobytes(jukebox.Pid());
    jukebox.WaitForExit(20s);
    return peak < 0 ? -1 : static_cast<double>(peak) / 1024.0;
}

void MeasureMemory(const std::vector<std::string>& environment)
{
    WorkArea crowded;
    AddArchives(crowded, 30000);
    WorkArea small;
    AddArchives(small, 300);
    const auto samples = PairedRounds(3, {[&] { return PeakMegabytes(crowded, environment); },
                                          [&] { return PeakMegabytes(small, environment); }});
    if (samples.empty()) {
        PrintNote("the jukebox's memory could not be measured");
        return;
    }
    const Spread crowded_spread = SpreadOf(samples[0]);
    PrintFigure("jukebox peak resident memory (VmHWM), 30,000 archives in the folder",
                crowded_spread.median, UnitWithSpread(crowded_spread, "MB"), "< 8",
                "300 archives " + SpreadText(SpreadOf(samples[1]), "MB"));
}

} // namespace

int main()
{
    if (!ProgramsBuilt("crowded_folder_bench", {"jukebox", "jukebox-shell", "pkunzip", "playcmf"}))
        return 1;
    if (!std::filesystem::exists("/usr/bin/unzip")) {
        std::fprintf(stderr, "crowded_folder_bench: unzip is not installed\n");
        return 1;
    }
    if (SanitizedBuild()) PrintNote("a sanitized build: its times overstate the jukebox's");
    const auto environment = BenchEnvironment();
    {
        WorkArea area;
        AddArchives(area, 300);
        AddOtherFiles(area, 4700);
        MeasureStart("300 archives among 5,000 files", area, environment);
    }
    {
        WorkArea area;
        AddArchives(area, 10000);
        MeasureStart("10,000 archives", area, environment);
    }
    MeasureSongArchive(environment);
    MeasureMemory(environment);
    return 0;
}
