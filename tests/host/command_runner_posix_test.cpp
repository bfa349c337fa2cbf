// tests/host/command_runner_posix_test.cpp: RunCommand over real processes: what the command
// gets (arguments, environment, input, descriptors, its own process group), failed starts,
// the terminal handed over and back with keys left queued, and a SIGTERM that ends the command.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/error_code.h"
#include "console/console.h"
#include "console/posix_terminal.h"
#include "console/terminal_keyboard.h"
#include "host/command_runner.h"
#include "host/posix_process_runner.h"
#include "system/exit_cleanup.h"
#include "tests/fakes/fake_exit_cleanup.h"
#include "tests/fakes/recording_display.h"
#include "tests/fakes/scripted_keyboard.h"
#include "tests/support/failure_code.h"
#include "tests/support/work_area.h"

namespace fs = std::filesystem;

namespace {

// A guard against a hang, never a measure of speed.
constexpr auto HangGuard = std::chrono::seconds(30);

// A directory with a stand-in interpreter that runs its command line with sh.
class Scratch : public WorkArea {
public:
    Scratch()
    {
        Write("interpreter", "#!/bin/sh\n[ \"$1\" = /C ] || exit 99\nexec /bin/sh -c \"$2\"\n");
        fs::permissions(Path() / "interpreter", fs::perms::owner_all);
    }

    std::string Interpreter() const { return (Path() / "interpreter").string(); }
};

std::string TrimmedRow(const RecordingDisplay& display, int row)
{
    std::string text = display.RowText(row);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The commands' process groups go to the recording cleanup, or to the given one.
struct PosixRig {
    explicit PosixRig(std::vector<std::string> environment, ExitCleanup* real_cleanup = nullptr)
        : processes(false, real_cleanup != nullptr ? *real_cleanup : cleanup),
          runner(processes, console, std::move(environment), "/nonexistent/jukebox-shell")
    {
    }
    RecordingDisplay display;
    ScriptedKeyboard keys;
    Console console{display, keys};
    FakeExitCleanup cleanup;
    PosixProcessRunner processes;
    CommandRunner runner;
};

class RealCommands : public ::testing::Test {
protected:
    PosixRig Rig(std::vector<std::string> extra = {}, ExitCleanup* real_cleanup = nullptr)
    {
        extra.push_back("COMSPEC=" + scratch.Interpreter());
        extra.push_back("PATH=/usr/bin:/bin");
        return PosixRig(std::move(extra), real_cleanup);
    }
    Scratch scratch;
};

TEST_F(RealCommands, ShowBothOutputStreamsInTheOrderWritten)
{
    PosixRig rig = Rig();
    rig.runner.RunCommand("echo out; echo err >&2; printf 'last'");
    EXPECT_EQ(TrimmedRow(rig.display, 1), "out");
    EXPECT_EQ(TrimmedRow(rig.display, 2), "err");
    EXPECT_EQ(TrimmedRow(rig.display, 3), "last");
    EXPECT_EQ(rig.console.Row(), 3);
    EXPECT_EQ(rig.console.Column(), 5);
}

TEST_F(RealCommands, GetTheJukeboxEnvironmentAndDirectoryAndTheLineUnchanged)
{
    PosixRig rig = Rig({"MARK=from the jukebox"});
    rig.runner.RunCommand("echo \"$MARK\"; pwd; echo '  two  blanks  '");
    EXPECT_EQ(TrimmedRow(rig.display, 1), "from the jukebox");
    EXPECT_EQ(TrimmedRow(rig.display, 2), fs::current_path().string());
    EXPECT_EQ(TrimmedRow(rig.display, 3), "  two  blanks");
}

TEST_F(RealCommands, RunInTheirOwnGroupWithNullInputAndNoStrayDescriptor)
{
    const int stray = ::fcntl(STDERR_FILENO, F_DUPFD, 20); // without close-on-exec, on purpose
    ASSERT_GE(stray, 20);
    PosixRig rig = Rig();
    rig.runner.RunCommand("set -- $(cat /proc/$$/stat); [ \"$5\" = $$ ] && echo own group");
    rig.runner.RunCommand("readlink /proc/$$/fd/0");
    rig.runner.RunCommand("[ -e /proc/$$/fd/" + std::to_string(stray) +
                          " ] && echo stray || echo clean");
    ::close(stray);
    EXPECT_EQ(TrimmedRow(rig.display, 1), "own group");
    EXPECT_EQ(TrimmedRow(rig.display, 2), "/dev/null");
    EXPECT_EQ(TrimmedRow(rig.display, 3), "clean");
}

TEST_F(RealCommands, LeaveTheirGroupWithTheExitCleanupWhileTheyRun)
{
    PosixRig rig = Rig();
    rig.runner.RunCommand("set -- $(cat /proc/$$/stat); echo $5");
    const std::string group = TrimmedRow(rig.display, 1);
    ASSERT_FALSE(group.empty());
    EXPECT_EQ(rig.cleanup.Events(),
              (std::vector<std::string>{"watch group " + group, "forget group"}));
    EXPECT_EQ(rig.cleanup.ChildGroup(), 0);
}

TEST_F(RealCommands, IgnoreTheExitStatus)
{
    PosixRig rig = Rig();
    EXPECT_EQ(CodeOf([&] { rig.runner.RunCommand("exit 3"); }), std::nullopt);
    EXPECT_EQ(CodeOf([&] { rig.runner.RunCommand("kill -9 $$"); }), std::nullopt);
}

TEST_F(RealCommands, AnInterpreterThatCannotStartRaisesFiveAndLeavesNoChild)
{
    scratch.Write("not-executable", "#!/bin/sh\necho hi\n");
    scratch.Write("not-a-program", "\x7f\x45\x4c\x46 not really");
    fs::permissions(scratch.Path() / "not-a-program", fs::perms::owner_all);
    for (const std::string name : {"missing", "not-executable", "not-a-program", ""}) {
        SCOPED_TRACE(name);
        PosixRig rig({"COMSPEC=" + (scratch.Path() / name).string()});
        EXPECT_EQ(CodeOf([&] { rig.runner.RunCommand("DIR *.ZIP > ZEBL"); }),
                  ErrorCode::IllegalArgument);
        EXPECT_FALSE(rig.display.cursor.visible);
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1); // every started child was waited for
    }
    // Without COMSPEC, the default interpreter, which here does not exist.
    PosixRig rig({"PATH=/bin"});
    EXPECT_EQ(CodeOf([&] { rig.runner.RunCommand("DIR"); }), ErrorCode::IllegalArgument);
}

// The window's change pipe, given as the wake descriptor, cuts the wait for a silent command's
// output short, once for each change: the display looks at the window, the command goes on.
TEST_F(RealCommands, AWakeWhileACommandIsSilentLetsTheDisplayLookAtTheWindow)
{
    int wake[2];
    ASSERT_EQ(::pipe2(wake, O_CLOEXEC | O_NONBLOCK), 0);
    RecordingDisplay display;
    ScriptedKeyboard keys;
    Console console(display, keys);
    FakeExitCleanup cleanup;
    PosixProcessRunner processes(false, cleanup, wake[0]);
    CommandRunner runner(processes, console,
                         {"COMSPEC=" + scratch.Interpreter(), "PATH=/usr/bin:/bin"}, "unused");
    std::thread window_change([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        [[maybe_unused]] const ssize_t written = ::write(wake[1], "w", 1);
    });
    runner.RunCommand("sleep 0.5; echo done");
    window_change.join();
    EXPECT_EQ(display.resize_checks, 1);
    EXPECT_EQ(TrimmedRow(display, 1), "done");
    ::close(wake[0]);
    ::close(wake[1]);
}

// --- With a terminal: a child process whose controlling terminal and standard input are the
// slave side of a pseudo-terminal, so the jukebox's group is the terminal's foreground group.

struct ChildReport {
    std::string text;
    bool finished = false;
};

// The jukebox's side in that child: its console reads the terminal, and each command is handed
// the terminal while it runs.
struct TerminalRig {
    explicit TerminalRig(const std::string& interpreter)
        : runner(processes, console, {"COMSPEC=" + interpreter, "PATH=/usr/bin:/bin"}, "unused")
    {
    }
    PosixTerminal terminal{STDIN_FILENO, STDIN_FILENO};
    TerminalKeyboard keys{terminal};
    RecordingDisplay display;
    Console console{display, keys};
    FakeExitCleanup cleanup;
    PosixProcessRunner processes{true, cleanup};
    CommandRunner runner;
};

// Runs body in a child on the pseudo-terminal in raw mode; typed is written to the terminal
// once the child is ready. The report is what body returned.
ChildReport RunOnTerminal(const std::function<std::string()>& body, const std::string& typed)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {"no pty", false};
    const std::string slave_name = ::ptsname(master);
    int ready[2];
    int report[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0)
        return {"no pipe", false};

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int slave = ::open(slave_name.c_str(), O_RDWR);
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, STDIN_FILENO);
        termios mode{};
        ::tcgetattr(STDIN_FILENO, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
        [[maybe_unused]] ssize_t written = ::write(ready[1], "R", 1);
        std::string text;
        try {
            text = body();
        } catch (const std::exception& error) {
            text = std::string("exception: ") + error.what();
        }
        written = ::write(report[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(report[1]);
    char byte = 0;
    if (::read(ready[0], &byte, 1) == 1) {
        [[maybe_unused]] ssize_t written = ::write(master, typed.data(), typed.size());
    }
    ChildReport result;
    const auto deadline = std::chrono::steady_clock::now() + HangGuard;
    char chunk[256];
    for (;;) {
        pollfd readable{report[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t got = ::read(report[0], chunk, sizeof chunk);
        if (got <= 0) {
            result.finished = true;
            break;
        }
        result.text.append(chunk, static_cast<std::size_t>(got));
    }
    if (!result.finished) ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(report[0]);
    ::close(master);
    return result;
}

TEST_F(RealCommands, ACommandReadsAKeyFromTheTerminalAndTheRestStaysQueuedForTheJukebox)
{
    const std::string interpreter = scratch.Interpreter();
    const ChildReport report = RunOnTerminal(
        [&] {
            TerminalRig rig(interpreter);
            rig.runner.RunCommand("key=$(dd bs=1 count=1 2>/dev/null); echo \"read $key\"");
            const bool terminal_back = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
            rig.runner.RunCommand("echo a command that reads nothing");
            const std::string first = rig.console.PollKey();
            const std::string second = rig.console.PollKey();
            const std::string third = rig.console.PollKey();
            return TrimmedRow(rig.display, 1) + "|" + TrimmedRow(rig.display, 2) + "|" +
                   (terminal_back ? "terminal back" : "terminal lost") + "|" + first + second +
                   "|" + third;
        },
        "kq\r");
    EXPECT_TRUE(report.finished) << "the child hung (stopped on the terminal?)";
    EXPECT_EQ(report.text, "read k|a command that reads nothing|terminal back|q\r|");
}

// While the command's group owns the terminal the window's change signal reaches it alone, so
// the wait for its output is cut short every so often and the display looks at the window.
TEST_F(RealCommands, TheDisplayLooksAtTheWindowWhileACommandOwnsTheTerminal)
{
    const std::string interpreter = scratch.Interpreter();
    const ChildReport report = RunOnTerminal(
        [&] {
            TerminalRig rig(interpreter);
            rig.runner.RunCommand("sleep 1");
            return std::string(rig.display.resize_checks > 0 ? "looked" : "never looked");
        },
        "");
    EXPECT_TRUE(report.finished);
    EXPECT_EQ(report.text, "looked");
}

TEST_F(RealCommands, ASigtermToTheJukeboxEndsTheRunningCommand)
{
    const fs::path pid_file = scratch.Path() / "command.pid";
    const pid_t jukebox = ::fork();
    if (jukebox == 0) {
        ProcessExitCleanup().InstallSignalHandlers();
        PosixRig rig = Rig({}, &ProcessExitCleanup());
        rig.runner.RunCommand("echo $$ > '" + pid_file.string() + "'; exec sleep 1000");
        ::_exit(0); // not reached: the signal ends the jukebox first
    }
    const auto deadline = std::chrono::steady_clock::now() + HangGuard;
    std::string command_pid;
    while (command_pid.empty() && std::chrono::steady_clock::now() < deadline) {
        std::ifstream(pid_file) >> command_pid;
        if (command_pid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(command_pid.empty());
    ::kill(jukebox, SIGTERM);
    int wait_status = 0;
    ASSERT_EQ(::waitpid(jukebox, &wait_status, 0), jukebox);
    EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGTERM) << wait_status;
    // The jukebox ended its command and waited for it before it went.
    EXPECT_EQ(::kill(std::stoi(command_pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
