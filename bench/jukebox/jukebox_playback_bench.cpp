// bench/jukebox/jukebox_playback_bench.cpp: the pause between two songs and the jukebox's memory
// while one plays. The pause is measured in its parts, each program on its own (pkunzip taking
// one song out of an archive of 300, playcmf from its start to the song's first sound, ERASE of
// the played song), and whole, in the real jukebox playing short songs one after another.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_figures.h"
#include "tests/support/cmf_writer.h"
#include "tests/support/pty_session.h"
#include "tests/support/work_area.h"
#include "tests/support/zip_writer.h"

namespace {

using namespace std::chrono_literals;

constexpr int SongCount = 300;
constexpr int ToolRuns = 25;
constexpr int PlayedSongs = 6;
constexpr auto PlayedSongLength = 400ms;
constexpr auto TinySongLength = 10ms;
constexpr const char* ExtractedSong = "SONG150.CMF";

std::string SongName(int number)
{
    char name[16];
    std::snprintf(name, sizeof name, "SONG%03d", number);
    return name;
}

// The median of the runs' wall times less `less`, or a negative value when a run failed.
double MedianRun(const std::filesystem::path& directory, const std::vector<std::string>& command,
                 Milliseconds less = Milliseconds(0),
                 const std::filesystem::path& remove_after = {})
{
    std::vector<double> samples;
    for (int run = 0; run < ToolRuns; ++run) {
        const Milliseconds took = TimedRun(directory, command);
        if (!remove_after.empty()) std::filesystem::remove(remove_after);
        if (took.count() < 0) return -1;
        samples.push_back((took - less).count());
    }
    return Median(samples);
}

void Report(const std::string& name, double value, const std::string& goal = {})
{
    if (value < 0)
        PrintNote(name + ": a run failed");
    else
        PrintFigure(name, value, "ms", goal);
}

// The real jukebox plays the first songs of the archive; from one song's "NOW PLAYING" to the
// next one's is the song's length plus the pause between the end of its sound and the start of
// the next song's (the next player's start-up stands where this one's stood).
void MeasureJukeboxRun(const WorkArea& area, const std::vector<std::string>& environment)
{
    PtySession jukebox(ProgramPath("jukebox"), area.Path(), {}, environment);
    const auto shows = [&](const std::string& text) {
        return WaitForScreen(
            jukebox, [&](const TerminalEmulator& screen) { return screen.Contains(text); }, 20s);
    };
    if (!shows("SONG FILE")) {
        PrintNote("the archive picker did not appear:\n" + jukebox.Screen().Picture());
        return;
    }
    jukebox.Press(Key::Enter);
    if (!shows("ARROW KEYS MOVE")) {
        PrintNote("the song grid did not appear:\n" + jukebox.Screen().Picture());
        return;
    }
    for (int song = 1; song <= PlayedSongs; ++song)
        jukebox.Press({Key::Enter, Key::Down});
    jukebox.Press(Key::Esc);

    std::vector<BenchClock::time_point> starts;
    long resident_kb = -1;
    for (int song = 1; song <= PlayedSongs; ++song) {
        if (!shows("NOW PLAYING: " + SongName(song))) {
            PrintNote("song " + std::to_string(song) + " did not start:\n" +
                      jukebox.Screen().Picture());
            return;
        }
        starts.push_back(BenchClock::now());
        if (song == 1) {
            jukebox.Pump(100ms);
            resident_kb = ResidentKilobytes(jukebox.Pid());
        }
    }
    if (jukebox.WaitForExit(20s) != 0) PrintNote("the jukebox did not end with status 0");

    std::vector<double> pauses;
    for (std::size_t at = 1; at < starts.size(); ++at)
        pauses.push_back(Milliseconds(starts[at] - starts[at - 1] - PlayedSongLength).count());
    Report("pause between two songs in the jukebox (median of " + std::to_string(pauses.size()) +
               ")",
           Median(pauses), "< 100");
    if (resident_kb >= 0)
        PrintFigure("jukebox resident memory (VmRSS) while a song plays",
                    static_cast<double>(resident_kb) / 1024.0, "MB", "< 8");
}

void MeasureParts(const WorkArea& area)
{
    const std::string shell = ProgramPath("jukebox-shell").string();
    const std::string pkunzip = ProgramPath("pkunzip").string();
    const std::string playcmf = ProgramPath("playcmf").string();
    const auto extracted = area.Path() / ExtractedSong;

    const double extraction =
        MedianRun(area.Path(), {pkunzip, "SONGS", ExtractedSong}, Milliseconds(0), extracted);
    Report("extraction: pkunzip SONGS " + std::string(ExtractedSong) + ", archive of 300 songs",
           extraction);
    Report("extraction through jukebox-shell, as the jukebox runs it",
           MedianRun(area.Path(), {shell, "/C", "PKUNZIP SONGS " + std::string(ExtractedSong)},
                     Milliseconds(0), extracted));

    // The tiny song's own length is taken off: what is left is the start-up until its sound
    // begins, and the moment the player takes to end.
    const double startup =
        MedianRun(area.Path(), {playcmf, "/Q", "TINY"}, Milliseconds(TinySongLength));
    Report("player start-up to first sound: playcmf /Q of a 10 ms song, less its length", startup);
    Report("player through jukebox-shell, as the jukebox runs it, less the song's length",
           MedianRun(area.Path(), {shell, "/C", "PLAYCMF /Q TINY"}, Milliseconds(TinySongLength)));

    std::vector<double> erase_samples;
    for (int run = 0; run < ToolRuns; ++run) {
        area.Write(ExtractedSong, "x");
        erase_samples.push_back(
            TimedRun(area.Path(), {shell, "/C", "ERASE " + std::string(ExtractedSong)}).count());
    }
    Report("erasing the played song through jukebox-shell", Median(erase_samples));
    if (extraction >= 0 && startup >= 0)
        Report("extraction and player start-up together", extraction + startup, "< 100");
}

} // namespace

int main()
{
    if (!ProgramsBuilt("jukebox_playback_bench",
                       {"jukebox", "jukebox-shell", "pkunzip", "playcmf"}))
        return 1;
    if (SanitizedBuild())
        PrintNote("a sanitized build: its times and memory overstate the jukebox's");
    const auto environment = BenchEnvironment();
    for (const auto& entry : environment)
        setenv(entry.substr(0, entry.find('=')).c_str(), entry.substr(entry.find('=') + 1).c_str(),
               1);
    if (const char* driver = std::getenv("SDL_AUDIODRIVER"))
        PrintNote(std::string("SDL_AUDIODRIVER=") + driver);

    WorkArea area;
    std::vector<ZipEntry> songs;
    const auto song = MakeTestSong(PlayedSongLength);
    for (int number = 1; number <= SongCount; ++number)
        songs.emplace_back(SongName(number) + ".CMF", song);
    WriteZip(area.Path() / "SONGS.ZIP", songs);
    WriteCmf(area.Path() / "TINY.CMF", MakeTestSong(TinySongLength));

    MeasureJukeboxRun(area, environment);
    MeasureParts(area);
    return 0;
}
