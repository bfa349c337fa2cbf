// tests/e2e/installed_test.cpp: the jukebox as `cmake --install` lays it out: the programs and
// data land where the installed jukebox looks for them, and the installed jukebox, started in a
// directory of archives far from the build, lists them, plays a short song to its end and leaves
// its closing picture and the directory as it was.
#include <gtest/gtest.h>
#include <zip.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/short_names.h"
#include "console/screen_model.h"
#include "tests/support/cmf_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/work_area.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint8_t Highlight = 0x70;
constexpr std::array GridColumns = {5, 14, 23, 32, 41, 50, 59, 68};
constexpr int FirstGridRow = 7, LastGridRow = 22;

// One song member of an archive in the scratch directory.
struct Song {
    std::string archive; // the archive's file name
    std::string member;  // the member's name as stored
    zip_uint64_t size = 0;
};

std::vector<Song> SongsIn(const fs::path& archive)
{
    std::vector<Song> songs;
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr) return songs;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0) continue;
        const std::string name = stat.name;
        if (name.size() > 4 && SameNameIgnoringCase(name.substr(name.size() - 4), ".CMF"))
            songs.push_back({archive.filename().string(), name, stat.size});
    }
    zip_close(zip);
    return songs;
}

// The name the jukebox shows for a file: its alias among the other names, without extension.
std::string ShownName(const std::vector<std::string>& names, const std::string& name)
{
    for (const auto& short_name : AssignAliases(names)) {
        if (short_name.real_name == name)
            return short_name.alias.substr(0, short_name.alias.find('.'));
    }
    return {};
}

// The grid cell (row, column) whose name is `name`, on the screen as the terminal shows it.
std::optional<std::pair<int, int>> FindInGrid(const TerminalEmulator& screen,
                                              const std::string& name)
{
    for (const int column : GridColumns) {
        for (int row = FirstGridRow; row <= LastGridRow; ++row) {
            std::string cell;
            for (int at = 0; at < 8; ++at)
                cell += static_cast<char>(screen.Character(row, column + at));
            cell.erase(cell.find_last_not_of(' ') + 1);
            if (cell == name) return std::pair{row, column};
        }
    }
    return std::nullopt;
}

// From the first cell, where every picker starts, to the cell: across the top row, then down.
void MoveTo(PtySession& session, std::pair<int, int> cell)
{
    for (int column = GridColumns.front(); column < cell.second; column += 9)
        session.Press(Key::Right);
    for (int row = FirstGridRow; row < cell.first; ++row)
        session.Press(Key::Down);
}

bool WaitForHighlight(PtySession& session, std::pair<int, int> cell)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (session.Screen().Attribute(cell.first, cell.second) == Highlight) return true;
        session.Pump(20ms);
    }
    return false;
}

ScreenModel PictureCells(const fs::path& file)
{
    WorkArea reader;
    reader.CopyIn(file, "PICTURE");
    const std::string bytes = reader.Read("PICTURE");
    ScreenModel screen;
    if (bytes.size() >= 7 + ScreenBytes)
        std::copy_n(bytes.begin() + 7, ScreenBytes, screen.bytes.begin());
    return screen;
}

class InstalledJukebox : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix_ = new WorkArea;
        const ProgramRun install = RunProgram(
            {.program = JUKEBOX_CMAKE_COMMAND,
             .arguments = {"--install", JUKEBOX_BUILD_DIR, "--prefix", prefix_->Path().string()}});
        install_status_ = install.exit_status;
        install_output_ = install.out + install.err;
    }
    static void TearDownTestSuite()
    {
        delete prefix_;
        prefix_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(install_status_, 0) << "cmake --install failed:\n" << install_output_;
    }
    static fs::path Prefix() { return prefix_->Path(); }

    static WorkArea* prefix_;
    static int install_status_;
    static std::string install_output_;
};

WorkArea* InstalledJukebox::prefix_ = nullptr;
int InstalledJukebox::install_status_ = -1;
std::string InstalledJukebox::install_output_;

TEST_F(InstalledJukebox, PutsEachFileWhereTheJukeboxLooksForIt)
{
    for (const char* path :
         {"bin/jukebox", "bin/playcmf", "libexec/jukebox/jukebox-shell", "libexec/jukebox/pkunzip",
          "share/jukebox/TRUVONE1.PIC", "share/jukebox/TRUVONEX.PIC", "share/man/man1/jukebox.1.gz",
          "share/doc/jukebox/score-syntax.md.gz", "share/bash-completion/completions/playcmf",
          "share/bash-completion/completions/cmfcompose",
          "share/bash-completion/completions/jukebox"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(fs::is_regular_file(Prefix() / path));
    }
    for (const char* program : {"bin/jukebox", "bin/playcmf", "libexec/jukebox/jukebox-shell"}) {
        SCOPED_TRACE(program);
        EXPECT_NE(fs::status(Prefix() / program).permissions() & fs::perms::owner_exec,
                  fs::perms::none);
    }
    // The companions are not on the user's path, and the build's own folders are left behind;
    // the player is on it, once (the shell finds it in ../../bin/ beside itself).
    EXPECT_FALSE(fs::exists(Prefix() / "bin" / "jukebox-shell"));
    EXPECT_FALSE(fs::exists(Prefix() / "bin" / "pkunzip"));
    EXPECT_FALSE(fs::exists(Prefix() / "libexec" / "jukebox" / "playcmf"));
    EXPECT_FALSE(fs::exists(Prefix() / "bin" / "TRUVONE1.PIC"));
}

TEST_F(InstalledJukebox, PlaysAShortSongFromTheDemoArchivesInAnotherDirectory)
{
    WorkArea area;
    const fs::path demo = Prefix() / "share" / "jukebox" / "demo";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(demo, error)) {
        if (entry.is_regular_file()) area.CopyIn(entry.path(), entry.path().filename().string());
    }
    if (area.FileNames().empty()) // no demo archives built: a short song of our own
        WriteZip(area.Path() / "SHORT.ZIP", {{"JINGLE.CMF", MakeTestSong(1s)}});
    const auto before = area.Contents();

    // The smallest song of all is the one to play to its end; its archive is opened first.
    std::vector<std::string> entry_names;
    std::vector<Song> songs;
    for (const auto& [name, bytes] : before) {
        entry_names.push_back(name);
        for (const Song& song : SongsIn(area.Path() / name))
            songs.push_back(song);
    }
    ASSERT_FALSE(songs.empty()) << "no songs in the demo archives";
    const Song smallest = *std::min_element(
        songs.begin(), songs.end(), [](const Song& a, const Song& b) { return a.size < b.size; });

    PtySession jukebox(Prefix() / "bin" / "jukebox", area.Path(), {}, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(jukebox.WaitForScreenText("SONG FILE"));
    for (const auto& name : entry_names) {
        if (name.size() < 4 || !SameNameIgnoringCase(name.substr(name.size() - 4), ".ZIP"))
            continue;
        EXPECT_TRUE(FindInGrid(jukebox.Screen(), ShownName(entry_names, name)))
            << ShownName(entry_names, name) << " is not listed:\n"
            << jukebox.Screen().Picture();
    }
    const auto archive_cell =
        FindInGrid(jukebox.Screen(), ShownName(entry_names, smallest.archive));
    ASSERT_TRUE(archive_cell);
    MoveTo(jukebox, *archive_cell);
    ASSERT_TRUE(WaitForHighlight(jukebox, *archive_cell));
    jukebox.Press(Key::Enter);
    ASSERT_TRUE(jukebox.WaitForScreenText("ARROW KEYS MOVE"));

    // Of the songs of that archive the grid's first screen shows, the smallest; not one in the
    // last grid column, where a move scrolls the grid when more songs follow.
    std::vector<std::string> member_names;
    std::vector<Song> in_archive = SongsIn(area.Path() / smallest.archive);
    for (const Song& song : in_archive)
        member_names.push_back(song.member);
    std::optional<std::pair<int, int>> song_cell;
    std::string song_name;
    zip_uint64_t song_size = 0;
    while (jukebox.Pump(300ms)) { // the rest of the grid
    }
    for (const Song& song : in_archive) {
        const std::string shown = ShownName(member_names, song.member);
        const auto cell = FindInGrid(jukebox.Screen(), shown);
        if (cell && cell->second != GridColumns.back() && (!song_cell || song.size < song_size)) {
            song_cell = cell;
            song_name = shown;
            song_size = song.size;
        }
    }
    ASSERT_TRUE(song_cell) << "none of the archive's songs is shown:\n"
                           << jukebox.Screen().Picture();
    MoveTo(jukebox, *song_cell);
    ASSERT_TRUE(WaitForHighlight(jukebox, *song_cell));
    jukebox.Press({Key::Enter, Key::Esc});

    ASSERT_TRUE(jukebox.WaitForScreenText("NOW PLAYING: " + song_name, 20s));
    EXPECT_TRUE(jukebox.WaitForScreenText("ESC = NEXT SONG")); // the row below, maybe still coming
    ASSERT_EQ(jukebox.WaitForExit(120s), 0) << jukebox.Screen().Picture();
    EXPECT_EQ(jukebox.Screen().TopLeftScreen().bytes,
              PictureCells(Prefix() / "share" / "jukebox" / "TRUVONEX.PIC").bytes);
    EXPECT_TRUE(jukebox.TerminalRestored());
    EXPECT_EQ(area.Contents(), before);
}

// Loads bash-completion as an interactive bash does, with the installed share/ as the one place
// it looks for a command's completion, and prints, for each line given, the line, a tab and what
// a Tab at its end offers, sorted, one blank between. Status 77 without bash-completion.
constexpr const char* CompletionDriver = R"bash(
source /usr/share/bash-completion/bash_completion 2>/dev/null || exit 77
for line in "$@"; do
    COMP_LINE=$line COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    # What bash does at the first Tab after a command with no completion yet.
    _completion_loader "${COMP_WORDS[0]}"
    registration=$(complete -p "${COMP_WORDS[0]}") || exit 1
    function=${registration##*-F } function=${function%% *}
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\t%s\n' "$line" "$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ')"
done
)bash";

TEST_F(InstalledJukebox, CompletesTheProgramsOptionsNamesAndFilesInBash)
{
    WorkArea area;
    for (const char* name : {"SONG.CMF", "Slow.cmf", "sax.Cmf", "STORY.TXT", "score.TXT",
                             "tune.txt", "OLD.CMF", "NOTES.DOC"})
        area.Write(name, "");
    fs::create_directory(area.Path() / "Sets");
    WorkArea home;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"playcmf --emulator n", "nuked"},
        {"playcmf --emulator ", "ken mame nuked woody"},
        {"playcmf --emulator=w", "woody"},
        {"playcmf --driver di", "disk"},
        {"playcmf --loop f", "forever"},
        {"playcmf --lo", "--loop"},
        {"playcmf S", "SONG.CMF Sets Slow.cmf"}, // songs in any case, and directories
        {"playcmf s", "sax.Cmf"},
        {"playcmf -q ", "OLD.CMF SONG.CMF Sets Slow.cmf sax.Cmf"},
        {"cmfcompose ", "STORY.TXT Sets score.TXT tune.txt"}, // scores, in any case
        {"cmfcompose tune.txt ", "OLD.CMF SONG.CMF Sets Slow.cmf sax.Cmf"},
        {"cmfcompose --variations 5 tune.txt ", "Sets"},
        {"cmfcompose --p", "--patches --prefix"},
        {"jukebox --", "--help --version"},
        {"jukebox ", ""},
    };
    std::vector<std::string> arguments = {"-c", CompletionDriver, "bash"};
    std::string expected;
    for (const auto& [line, offered] : cases) {
        arguments.push_back(line);
        expected += line + "\t" + offered + "\n";
    }
    const ProgramRun run = RunProgram(
        {.program = "/bin/bash",
         .arguments = arguments,
         .directory = area.Path(),
         .environment = {"HOME=" + home.Path().string(), "XDG_DATA_HOME=" + home.Path().string(),
                         "XDG_DATA_DIRS=" + (Prefix() / "share").string(),
                         "PATH=" + (Prefix() / "bin").string() + ":/usr/bin:/bin",
                         "SDL_AUDIODRIVER=dummy"}});
    if (run.exit_status == 77) GTEST_SKIP() << "bash-completion is not installed";
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
}

} // namespace
