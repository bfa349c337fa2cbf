// tests/console/terminal_session_test.cpp: a program on a TerminalSession in a pseudo-terminal:
// it draws, reads keys, ends, and gives the terminal back, also when it is ended by a signal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "console/screen_dump.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/work_area.h"

namespace {

using namespace std::chrono_literals;

const std::filesystem::path Driver = CONSOLE_SESSION_DRIVER;

bool IsEmpty(const std::filesystem::path& folder)
{
    return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

std::string RowStart(const TerminalEmulator& screen, int row, std::size_t length)
{
    return screen.RowText(row).substr(0, length);
}

TEST(TerminalSession, DrawsReadsKeysEndsAndGivesTheTerminalBack)
{
    const WorkArea folder;
    PtySession driver(Driver, folder.Path());
    ASSERT_TRUE(driver.WaitForScreenText("DRIVER READY"));
    EXPECT_EQ(driver.Screen().Attribute(1, 1), 0x1E); // yellow on blue
    EXPECT_EQ(driver.Screen().Attribute(2, 1), 0x07); // the start colours elsewhere
    EXPECT_FALSE(driver.Screen().CursorVisible());

    driver.Press(Key::Up);
    ASSERT_TRUE(driver.WaitForScreenText("KEY 0 72 "));
    driver.Press({Key::Esc, Key::F10});
    ASSERT_TRUE(driver.WaitForScreenText("TYPED 0 72 27 0 68"));
    driver.Type("q");
    EXPECT_EQ(driver.WaitForExit(10s), 0);

    const TerminalEmulator& screen = driver.Screen();
    EXPECT_EQ(RowStart(screen, 20, 11), "DRIVER DONE");
    EXPECT_EQ(RowStart(screen, 1, 12), "DRIVER READY"); // the last screen stays
    EXPECT_EQ(screen.CursorRow(), 20);                  // where the console left it
    EXPECT_EQ(screen.CursorColumn(), 12);
    EXPECT_TRUE(driver.TerminalRestored());
}

TEST(TerminalSession, ShowsTheExactColoursInEveryKindOfTerminal)
{
    const std::vector<std::string> terminals[] = {{"TERM=xterm-256color"},
                                                  {"COLORTERM=truecolor"},
                                                  {"TERM=xterm"},
                                                  {"TERM=no-such-terminal"}};
    for (const auto& environment : terminals) {
        SCOPED_TRACE(environment[0]);
        const WorkArea folder;
        PtySession driver(Driver, folder.Path(), {}, environment);
        ASSERT_TRUE(driver.WaitForScreenText("DRIVER READY"));
        EXPECT_EQ(driver.Screen().Attribute(1, 6), 0x1E);
        driver.Type("q");
        EXPECT_EQ(driver.WaitForExit(10s), 0);
        EXPECT_TRUE(driver.TerminalRestored());
    }
}

TEST(TerminalSession, SigtermEndsTheChildErasesTheFilesAndGivesTheTerminalBack)
{
    const WorkArea folder;
    PtySession driver(Driver, folder.Path(), {}, {}, {"watch"});
    ASSERT_TRUE(driver.WaitForScreenText("CHILD "));
    std::string row = driver.Screen().RowText(2);
    const pid_t child = std::atoi(row.substr(6).c_str());
    ASSERT_GT(child, 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "WATCHED.TMP"));

    driver.Signal(SIGTERM);
    EXPECT_EQ(driver.WaitForExit(10s), 128 + SIGTERM);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "WATCHED.TMP"));
    EXPECT_TRUE(driver.TerminalRestored());
    // The screen stays, moved up one row for the fresh line below it, where the cursor is.
    EXPECT_EQ(RowStart(driver.Screen(), 1, 6), "CHILD ");
    EXPECT_EQ(driver.Screen().CursorRow(), 25);
    EXPECT_EQ(driver.Screen().CursorColumn(), 1);
    // The child was ended and reaped by the handler: its process is gone.
    EXPECT_NE(kill(child, 0), 0);
}

// Ctrl-C on the terminal is SIGINT (only Ctrl-C: Ctrl-\\ stays a key).
TEST(TerminalSession, HangupAndInterruptGiveTheTerminalBackToo)
{
    for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, 0}) {
        SCOPED_TRACE(signal_number);
        const WorkArea folder;
        PtySession driver(Driver, folder.Path());
        ASSERT_TRUE(driver.WaitForScreenText("DRIVER READY"));
        if (signal_number != 0) {
            driver.Signal(signal_number);
        } else {
            driver.Type("\x1c");
            ASSERT_TRUE(driver.WaitForScreenText("KEY 28 "));
            driver.Type("\x03");
        }
        EXPECT_EQ(driver.WaitForExit(10s), 128 + (signal_number != 0 ? signal_number : SIGINT));
        EXPECT_TRUE(driver.TerminalRestored());
    }
}

TEST(TerminalSession, AnAbortOrAFaultGivesTheTerminalBack)
{
    for (const char* key : {"!", "#"}) {
        SCOPED_TRACE(key);
        const WorkArea folder;
        // A sanitizer's report of the fault comes after the terminal was given back: uncoloured.
        PtySession driver(Driver, folder.Path(), {},
                          {"ASAN_OPTIONS=color=never:detect_leaks=0", "UBSAN_OPTIONS=color=never"});
        ASSERT_TRUE(driver.WaitForScreenText("DRIVER READY"));
        driver.Type(key);
        auto status = driver.WaitForExit(20s);
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, 0);
        EXPECT_TRUE(driver.TerminalRestored());
    }
}

TEST(TerminalSession, ASmallWindowGetsANoticeUntilItGrows)
{
    const WorkArea folder;
    PtySession driver(Driver, folder.Path(), {.columns = 60, .rows = 20});
    ASSERT_TRUE(driver.WaitForScreenText("80x25"));
    EXPECT_FALSE(driver.Screen().Contains("DRIVER READY"));
    driver.Resize({.columns = 90, .rows = 30});
    ASSERT_TRUE(driver.WaitForScreenText("DRIVER READY"));
    EXPECT_FALSE(driver.Screen().Contains("80x25"));
    driver.Type("q");
    EXPECT_EQ(driver.WaitForExit(10s), 0);
    EXPECT_TRUE(driver.TerminalRestored());
}

// Stopped from outside and continued, the program has its raw mode again, though the shell had
// put the terminal back in its own mode meanwhile.
TEST(TerminalSession, AContinueAfterAnOutsideStopGivesTheRawModeBack)
{
    const WorkArea folder;
    PtySession driver(Driver, folder.Path());
    ASSERT_TRUE(driver.WaitForScreenText("DRIVER READY"));
    driver.Signal(SIGSTOP);
    driver.GiveBackModeBefore();
    driver.Signal(SIGCONT);
    std::this_thread::sleep_for(200ms); // it runs again before the key comes
    driver.Press(Key::Up);
    ASSERT_TRUE(driver.WaitForScreenText("KEY 0 72 "));
    EXPECT_TRUE(driver.InRawMode());
    driver.Type("q");
    EXPECT_EQ(driver.WaitForExit(10s), 0);
    EXPECT_TRUE(driver.TerminalRestored());
}

// The real jukebox, when the build has made it: waiting in its archive picker, SIGTERM ends it,
// its listing file is gone and the terminal is given back.
TEST(TerminalSession, TheJukeboxGivesTheTerminalBackOnSigterm)
{
    const char* bin_dir = std::getenv("JUKEBOX_BIN_DIR");
    if (bin_dir == nullptr ||
        !std::filesystem::exists(std::filesystem::path(bin_dir) / "jukebox") ||
        !std::filesystem::exists(std::filesystem::path(bin_dir) / "jukebox-shell"))
        GTEST_SKIP() << "the jukebox and its shell are not built";
    const WorkArea folder;
    PtySession jukebox(std::filesystem::path(bin_dir) / "jukebox", folder.Path());
    // Drawn once something stands in the middle of the screen; then it waits for a key.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (jukebox.Screen().RowText(12).find_first_not_of(' ') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        jukebox.Pump(50ms);
    jukebox.Pump(300ms);
    EXPECT_FALSE(jukebox.Screen().CursorVisible());
    jukebox.Signal(SIGTERM);
    EXPECT_EQ(jukebox.WaitForExit(10s), 128 + SIGTERM);
    EXPECT_TRUE(IsEmpty(folder.Path()));
    EXPECT_TRUE(jukebox.TerminalRestored());
}

// Redirected input and output: each byte is a key, the end of input is the normal end, and
// nothing is drawn; the screen is seen through the dump file only.
TEST(TerminalSession, RedirectedInputIsBytesAndRedirectedOutputShowsNothing)
{
    const WorkArea folder;
    const auto dump = folder.Path() / "screen";
    const ProgramRun run = RunProgram({.program = Driver,
                                       .environment = {"JUKEBOX_SCREEN_DUMP=" + dump.string()},
                                       .input = "H\x1b[A"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    auto screen = ReadScreenDump(dump.string());
    ASSERT_TRUE(screen.has_value());
    std::string typed_row;
    for (int column = 1; column <= 20; ++column)
        typed_row.push_back(static_cast<char>(screen->screen.Character(7, column)));
    EXPECT_EQ(typed_row, "TYPED 72 27 91 65   ");
    EXPECT_EQ(screen->cursor.row, 20);
    EXPECT_EQ(screen->cursor.column, 12);
}

} // namespace
