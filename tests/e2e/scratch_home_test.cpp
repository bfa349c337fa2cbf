// tests/e2e/scratch_home_test.cpp: what a run leaves in HOME and TMPDIR: with both pointing at
// scratch directories and XDG_RUNTIME_DIR unset, playcmf and the jukebox, with no sound server
// to be found, leave nothing there of their own or of the sound libraries', and take nothing
// away that was there before. As an unprivileged user, as people run them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/cmf_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/work_area.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every entry under the directory, by its path inside it.
std::set<std::string> EntriesUnder(const fs::path& directory)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        entries.insert(entry.path().lexically_relative(directory).string());
    return entries;
}

// The program run as nobody when the test runs as root, with only the environment given.
ProgramRun RunAsUser(const fs::path& program, std::vector<std::string> arguments,
                     const fs::path& directory, std::vector<std::string> environment,
                     std::optional<std::string> input = std::nullopt)
{
    fs::path run = program;
    if (::geteuid() == 0) {
        arguments.insert(arguments.begin(),
                         {"--reuid=65534", "--regid=65534", "--clear-groups", program.string()});
        run = "/usr/bin/setpriv";
    }
    environment.push_back("PATH=/usr/bin:/bin");
    return RunProgram({.program = run,
                       .arguments = arguments,
                       .directory = directory,
                       .environment = environment,
                       .clean_environment = true,
                       .input = std::move(input)});
}

// A scratch directory that the unprivileged user may write in.
struct OpenArea : WorkArea {
    OpenArea() { fs::permissions(Path(), fs::perms::all); }
};

TEST(ScratchHome, PlaycmfAndTheJukeboxLeaveNothingInHomeOrTmpdirAndTakeNothingAway)
{
    // Empty, and with directories the user had already.
    for (const std::vector<std::string>& already :
         {std::vector<std::string>{}, {".config", ".local", ".local/state"}}) {
        SCOPED_TRACE(already.empty() ? "empty" : "with .config and .local/state");
        OpenArea home, tmp, music;
        for (const auto& directory : already) {
            fs::create_directory(home.Path() / directory);
            fs::permissions(home.Path() / directory, fs::perms::all);
        }
        const auto song = MakeTestSong(500ms, {.title = "Scratch"});
        music.Write("SHORT.CMF", std::string(song.begin(), song.end()));
        WriteZip(music.Path() / "SONGS.ZIP", {{"SHORT.CMF", song}});
        const auto music_before = music.Contents();
        const std::set<std::string> home_before = EntriesUnder(home.Path());
        const std::vector<std::string> environment = {"HOME=" + home.Path().string(),
                                                      "TMPDIR=" + tmp.Path().string()};

        // The pulseaudio driver, whose library makes the runtime directory unless kept from it.
        auto with_pulse = environment;
        with_pulse.push_back("SDL_AUDIODRIVER=pulseaudio");
        const ProgramRun player =
            RunAsUser(BinDir() / "playcmf", {"-q", "SHORT"}, music.Path(), with_pulse);
        EXPECT_EQ(player.exit_status, 0) << player.err;
        EXPECT_EQ(EntriesUnder(home.Path()), home_before);
        EXPECT_TRUE(fs::is_empty(tmp.Path()));

        // The jukebox with SDL's own choice of driver: open the archive, mark the song, play.
        const ProgramRun jukebox =
            RunAsUser(BinDir() / "jukebox", {}, music.Path(), environment, "\r\r\x1b");
        EXPECT_EQ(jukebox.exit_status, 0) << jukebox.err;
        EXPECT_GE(jukebox.took, 500ms); // the song played
        EXPECT_EQ(EntriesUnder(home.Path()), home_before);
        EXPECT_TRUE(fs::is_empty(tmp.Path()));
        EXPECT_EQ(music.Contents(), music_before);
    }
}

} // namespace
