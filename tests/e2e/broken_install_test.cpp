// tests/e2e/broken_install_test.cpp: a jukebox that cannot reach its interpreter or its tools
// says which one is missing and where it looked, in one line, before it takes the terminal or
// writes anything.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cmf_writer.h"
#include "tests/support/pty_session.h"
#include "tests/support/work_area.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct BrokenInstall {
    const char* what;
    std::vector<std::string> programs; // copied from the build into a folder of their own
    std::vector<std::string> environment;
    std::string line; // the whole line, with PROGRAMS standing for that folder
};

TEST(BrokenInstall, NamesTheMissingProgramAndWhereItLookedAndWritesNothing)
{
    const BrokenInstall cases[] = {
        {"the jukebox copied alone",
         {"jukebox"},
         {"COMSPEC"},
         "jukebox: cannot find jukebox-shell, looked in PROGRAMS and LIBEXEC"},
        {"COMSPEC naming a missing file",
         {"jukebox", "jukebox-shell"},
         {"COMSPEC=/nonexistent/command.com"},
         "jukebox: cannot find the command interpreter that COMSPEC names, looked for at "
         "/nonexistent/command.com"},
        {"the shell without its tools",
         {"jukebox", "jukebox-shell"},
         {"COMSPEC", "PATH=/nonexistent"},
         "jukebox: cannot find PKUNZIP, looked in PROGRAMS, INSTALLED and /nonexistent"},
        {"the player missing",
         {"jukebox", "jukebox-shell", "pkunzip"},
         {"COMSPEC", "PATH=/nonexistent"},
         "jukebox: cannot find PLAYCMF, looked in PROGRAMS, INSTALLED and /nonexistent"},
    };
    for (const BrokenInstall& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        WorkArea install;
        // Deep enough that the installed programs' directory two levels up is the test's own.
        fs::create_directories(install.Path() / "opt" / "libexec" / "jukebox");
        const fs::path programs = fs::canonical(install.Path() / "opt" / "libexec" / "jukebox");
        for (const std::string& program : test_case.programs)
            fs::copy_file(BinDir() / program, programs / program);
        WorkArea music;
        WriteZip(music.Path() / "SONGS.ZIP", {{"JAZZ.CMF", MakeTestSong(1s)}});
        const auto before = music.Contents();
        WorkArea state;
        std::vector<std::string> environment = test_case.environment;
        environment.push_back("XDG_STATE_HOME=" + state.Path().string());
        environment.push_back("XDG_RUNTIME_DIR=" + state.Path().string());

        PtySession jukebox(programs / "jukebox", music.Path(), {}, environment);
        ASSERT_EQ(jukebox.WaitForExit(10s), 1);
        std::string line = test_case.line;
        const std::pair<std::string, fs::path> places[] = {
            {"PROGRAMS", programs},
            {"LIBEXEC", (programs / ".." / "libexec" / "jukebox").lexically_normal()},
            {"INSTALLED", (programs / ".." / ".." / "bin").lexically_normal()}};
        for (const auto& [word, place] : places) {
            const std::string path = place.string();
            for (auto at = line.find(word); at != std::string::npos; at = line.find(word, at))
                line.replace(at, word.size(), path);
        }
        EXPECT_EQ(jukebox.Output(), line + "\r\n"); // nothing drawn
        EXPECT_TRUE(jukebox.TerminalRestored());
        EXPECT_EQ(music.Contents(), before);
        EXPECT_TRUE(fs::is_empty(state.Path()));
    }
}

} // namespace
