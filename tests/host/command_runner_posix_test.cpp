// tests/host/command_runner_posix_test.cpp: RunCommand over real processes: what the command
// gets (arguments, environment, input, descriptors, signals, its own process group), failed starts,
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
#include <utility>
#include <vector>

#include "common/error_code.h"
#include "console/console.h"
#include "console/posix_terminal.h"
#include "console/terminal_keyboard.h"
#include "host/command_runner.h"
#include "host/posix_process_runner.h"
#include "host/process_runner.h"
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

// Everything the program wrote, after its end; "start error N" when it could not start.
std::string OutputOf(ProcessRunner& processes, const ProgramStart& start)
{
    StartResult started = processes.Start(start);
    if (started.child == nullptr) return "start error " + std::to_string(started.error);
    std::string output;
    while (const std::optional<std::string> bytes = started.child->ReadOutput())
        output += *bytes;
    started.child->Wait();
    return output;
}

ProgramStart ShellScript(const std::string& script)
{
    return {"/bin/sh", {"-c", script}, {"PATH=/usr/bin:/bin"}};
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

TEST_F(RealCommands, AProgramThatCannotStartGivesTheHostsErrorAndLeavesNoChild)
{
    scratch.Write("not-executable", "#!/bin/sh\necho hi\n");
    scratch.Write("not-a-program", "\x7f\x45\x4c\x46 not really");
    fs::permissions(scratch.Path() / "not-a-program", fs::perms::owner_all);
    FakeExitCleanup cleanup;
    PosixProcessRunner processes(false, cleanup);
    for (const auto& [name, error] : {std::pair<std::string, int>{"missing", ENOENT},
                                      {"not-executable", EACCES},
                                      {"not-a-program", ENOEXEC}}) {
        SCOPED_TRACE(name);
        ProgramStart start;
        start.program = (scratch.Path() / name).string();
        EXPECT_EQ(OutputOf(processes, start), "start error " + std::to_string(error));
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    }
    EXPECT_EQ(cleanup.ChildGroup(), 0);
}

// The shared descriptor reaches the program under the number it has here, though opened with
// close-on-exec, and nothing else does: not a descriptor below it nor one above it, both
// without close-on-exec. Once as the lowest free descriptor, once well above.
TEST_F(RealCommands, AProgramKeepsTheSharedDescriptorUnderItsNumberAndNoOther)
{
    FakeExitCleanup cleanup;
    PosixProcessRunner processes(false, cleanup);
    for (const int lowest : {3, 40}) {
        const int shared = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, lowest);
        const int stray_below = ::fcntl(STDERR_FILENO, F_DUPFD, 3);
        const int stray_above = ::fcntl(STDERR_FILENO, F_DUPFD, 50);
        ASSERT_GE(shared, lowest);
        ASSERT_GE(stray_above, 50);
        SCOPED_TRACE("shared " + std::to_string(shared));
        ProgramStart start = ShellScript(
            "for fd in $(seq 0 60); do [ -e /proc/$$/fd/$fd ] && printf '%s ' $fd; done; echo");
        start.shared_descriptor = shared;
        const std::string open_here = OutputOf(processes, start);
        for (const int fd : {shared, stray_below, stray_above})
            ::close(fd);
        EXPECT_EQ(open_here, "0 1 2 " + std::to_string(shared) + " \n");
    }
}

// A signal the jukebox ignores or blocks is neither ignored nor blocked in the program.
TEST_F(RealCommands, AProgramStartsWithTheDefaultActionOfEverySignalAndNoneBlocked)
{
    FakeExitCleanup cleanup;
    PosixProcessRunner processes(false, cleanup);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &before), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigset_t mask_before;
    ASSERT_EQ(::sigprocmask(SIG_BLOCK, &blocked, &mask_before), 0);
    const std::string status =
        OutputOf(processes, ShellScript("exec grep -E '^Sig(Blk|Ign):' /proc/self/status"));
    ::sigprocmask(SIG_SETMASK, &mask_before, nullptr);
    ::sigaction(SIGUSR1, &before, nullptr);

    ASSERT_NE(status.find("SigBlk:\t0000000000000000\n"), std::string::npos) << status;
    const std::size_t ignored_at = status.find("SigIgn:\t");
    ASSERT_NE(ignored_at, std::string::npos) << status;
    const unsigned long long ignored = std::stoull(status.substr(ignored_at + 8, 16), nullptr, 16);
    // Signals 1 to 31, the standard ones: the C library keeps two of the real-time signals
    // above them for itself, and its posix_spawn leaves those two ignored.
    constexpr unsigned long long StandardSignals = (1ULL << 31) - 1;
    EXPECT_EQ(ignored & StandardSignals, 0u) << status;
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

TEST_F(RealCommands, ACommandIsTheTerminalsForegroundGroupOfItsOwnWhileItRuns)
{
    const std::string interpreter = scratch.Interpreter();
    const ChildReport report = RunOnTerminal(
        [&] {
            TerminalRig rig(interpreter);
            // Fields 5 and 8 of the process's status: its group and the terminal's foreground.
            rig.runner.RunCommand(
                "set -- $(cat /proc/$$/stat); [ \"$5\" = $$ ] && [ \"$8\" = $$ ] && echo own");
            const bool terminal_back = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
            return TrimmedRow(rig.display, 1) + (terminal_back ? "|back" : "|lost");
        },
        "");
    EXPECT_TRUE(report.finished);
    EXPECT_EQ(report.text, "own|back");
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
