// tests/support/program_run.cpp: a program run as a child process with its output captured.
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/work_area.h"

extern char** environ;

namespace {

std::string NameOf(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

// The child's environment: the test's own or none, the sanitizers' options, then the call's
// entries, each replacing an earlier entry of the same name.
std::vector<std::string> ChildEnvironment(const ProgramCall& call)
{
    std::vector<std::string> entries;
    if (!call.clean_environment) {
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (NameOf(*entry) != "XDG_STATE_HOME") entries.emplace_back(*entry);
        entries.push_back("XDG_STATE_HOME=" + TestStateHome().string());
    } else {
        for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(passed))
                entries.push_back(std::string(passed) + "=" + value);
        }
    }
    for (const std::string& entry : call.environment) {
        std::erase_if(entries,
                      [&](const std::string& old) { return NameOf(old) == NameOf(entry); });
        entries.push_back(entry);
    }
    return entries;
}

// The strings of argv or envp, and the pointers execve takes, made before the child starts.
class CStrings {
public:
    explicit CStrings(std::vector<std::string> strings) : strings_(std::move(strings))
    {
        for (auto& text : strings_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    char** Get() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// A pseudo-terminal: the master end the test keeps, and the slave's path for the child. The
// slave is held open here as well, so that the master reads nothing amiss before the child has
// opened it.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    std::string slave_path;
};

PseudoTerminal OpenPseudoTerminal()
{
    PseudoTerminal terminal;
    terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal.master < 0 || grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    terminal.slave_path = ptsname(terminal.master);
    terminal.slave = open(terminal.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal.slave < 0) throw std::runtime_error("cannot open " + terminal.slave_path);
    return terminal;
}

// What a forked child needs, all made before the fork: after it, only system calls.
struct ChildPlan {
    const char* program = nullptr;
    char** argv = nullptr;
    char** envp = nullptr;
    const char* directory = nullptr; // nullptr: where the test runs
    const char* terminal_path = nullptr;
    int output = -1; // the pipe's end, or -1 for the file at out_path
    const char* out_path = nullptr;
    const char* err_path = nullptr;
    bool ignore_hang_up = false;
    bool background = false;
    int report = -1; // for a background job: its process id, then its wait status
    // The test's own ends of the terminal and the pipes, which a session leader that does not
    // exec would keep open.
    int test_ends[4] = {-1, -1, -1, -1};
};

// Every descriptor here is opened close-on-exec; as one of the three standard ones it stays.
void PutAt(int fd, int standard)
{
    if (fd == standard) {
        fcntl(fd, F_SETFD, 0);
    } else {
        dup2(fd, standard);
    }
}

[[noreturn]] void ExecProgram(const ChildPlan& plan, int terminal)
{
    const int out = plan.output >= 0
                        ? plan.output
                        : open(plan.out_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(plan.err_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || err < 0) _exit(126);
    PutAt(terminal, STDIN_FILENO);
    PutAt(out, STDOUT_FILENO);
    PutAt(err, STDERR_FILENO);
    if (plan.directory != nullptr && chdir(plan.directory) != 0) _exit(126);
    if (plan.ignore_hang_up) signal(SIGHUP, SIG_IGN);
    execve(plan.program, plan.argv, plan.envp);
    _exit(127);
}

// In the forked child: a session of its own, with the terminal as its controlling terminal
// (the first a session leader opens), then the program in it: in front, or as a job of a
// process group of its own, watched for the stop a background job gets when it touches its
// terminal.
[[noreturn]] void LeadSession(const ChildPlan& plan)
{
    for (const int end : plan.test_ends)
        if (end >= 0) close(end);
    setsid();
    const int terminal = open(plan.terminal_path, O_RDWR | O_CLOEXEC);
    if (terminal < 0) _exit(126);
    ioctl(terminal, TIOCSCTTY, 0);
    if (!plan.background) ExecProgram(plan, terminal);
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_DFL);
        signal(SIGTTIN, SIG_DFL);
        ExecProgram(plan, terminal);
    }
    if (job < 0) _exit(125);
    setpgid(job, job);
    [[maybe_unused]] ssize_t written = write(plan.report, &job, sizeof job);
    int status = 0;
    while (waitpid(job, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (WIFSTOPPED(status)) {
        kill(job, SIGKILL);
        int ended = 0;
        while (waitpid(job, &ended, 0) < 0 && errno == EINTR) {
        }
    }
    written = write(plan.report, &status, sizeof status);
    _exit(0);
}

// Waits for the child until the deadline, reading the output pipe and draining the terminal
// meanwhile; true when it ended, with its wait status.
bool WaitUntil(pid_t child, std::chrono::steady_clock::time_point deadline, int& status, int output,
               std::string& out, int terminal)
{
    // A descriptor that becomes readable when the child ends (through syscall: the C library
    // header of this call lacks C linkage); without one the wait polls.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    for (;;) {
        if (!ended) {
            const pid_t collected = waitpid(child, &status, WNOHANG);
            ended = collected == child || (collected < 0 && errno != EINTR);
        }
        if (ended && output < 0) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready[3];
        nfds_t count = 0;
        if (!ended && pidfd >= 0) ready[count++] = {pidfd, POLLIN, 0};
        if (output >= 0) ready[count++] = {output, POLLIN, 0};
        if (terminal >= 0) ready[count++] = {terminal, POLLIN, 0};
        const long long wait_ms = !ended && pidfd < 0 ? 5 : 1000;
        poll(ready, count, static_cast<int>(std::min<long long>(left.count(), wait_ms)));
        for (nfds_t index = 0; index < count; ++index) {
            if (ready[index].revents == 0 || ready[index].fd == pidfd) continue;
            char chunk[65536];
            const ssize_t got = read(ready[index].fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (ready[index].fd == output) {
                if (got > 0) {
                    out.append(chunk, static_cast<std::size_t>(got));
                } else {
                    close(output);
                    output = -1;
                }
            } else if (got <= 0) {
                terminal = -1; // its far end is gone: nothing more comes
            }
        }
    }
    if (pidfd >= 0) close(pidfd);
    if (output >= 0) close(output);
    return ended;
}

void Collect(pid_t child, int& status)
{
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

void RunningProgram::Signal(int signal_number) const
{
    kill(program_, signal_number);
}

bool RunningProgram::Ended() const
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child_;
}

void RunningProgram::HangUp()
{
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
}

ProgramRun RunProgram(const ProgramCall& call)
{
    const WorkArea capture;
    const std::string in_path = (capture.Path() / "in").string();
    const std::string out_path = (capture.Path() / "out").string();
    const std::string err_path = (capture.Path() / "err").string();
    if (call.input) WriteWholeFile(in_path, *call.input);

    const std::string program = call.program.string();
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), call.arguments.begin(), call.arguments.end());
    CStrings argv(std::move(arguments));
    CStrings envp(ChildEnvironment(call));

    int pipe_ends[2] = {-1, -1};
    if (call.output_to_pipe && pipe2(pipe_ends, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for " + program);
    const bool on_terminal = call.terminal != ProgramTerminal::None;
    PseudoTerminal terminal;
    if (on_terminal) {
        // The child's start is not reported back: a program that cannot run ends with 127.
        if (access(program.c_str(), X_OK) != 0)
            throw std::runtime_error("cannot start " + program + ": " + std::strerror(errno));
        terminal = OpenPseudoTerminal();
    }
    int report[2] = {-1, -1};
    if (call.terminal == ProgramTerminal::BackgroundJob && pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for " + program);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (on_terminal) {
        const ChildPlan plan{program.c_str(),
                             argv.Get(),
                             envp.Get(),
                             call.directory.empty() ? nullptr : call.directory.c_str(),
                             terminal.slave_path.c_str(),
                             pipe_ends[1],
                             out_path.c_str(),
                             err_path.c_str(),
                             call.ignore_hang_up,
                             call.terminal == ProgramTerminal::BackgroundJob,
                             report[1],
                             {terminal.master, terminal.slave, pipe_ends[0], report[0]}};
        child = fork();
        if (child < 0) throw std::runtime_error("cannot start " + program);
        if (child == 0) LeadSession(plan);
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, call.input ? in_path.c_str() : "/dev/null",
                                         O_RDONLY, 0);
        if (call.output_to_pipe) {
            posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!call.directory.empty())
            posix_spawn_file_actions_addchdir_np(&actions, call.directory.c_str());
        const int failed =
            posix_spawn(&child, program.c_str(), &actions, nullptr, argv.Get(), envp.Get());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            if (call.output_to_pipe) {
                close(pipe_ends[0]);
                close(pipe_ends[1]);
            }
            throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
        }
    }
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);

    // A background job's process id comes from the session leader above it.
    pid_t program_id = child;
    if (report[1] >= 0) {
        close(report[1]);
        pid_t job = 0;
        if (read(report[0], &job, sizeof job) == static_cast<ssize_t>(sizeof job)) program_id = job;
    }
    RunningProgram running(program_id, child, terminal.master);
    if (call.while_running) call.while_running(running);

    ProgramRun run;
    int status = 0;
    if (!WaitUntil(child, start + call.time_limit, status, pipe_ends[0], run.out,
                   running.TerminalMaster())) {
        run.timed_out = true;
        if (program_id != child) kill(program_id, SIGKILL);
        kill(child, SIGKILL);
        Collect(child, status);
    }
    run.took = std::chrono::steady_clock::now() - start;
    running.HangUp();
    if (terminal.slave >= 0) close(terminal.slave);
    if (report[0] >= 0) {
        // The job's own wait status, once the session leader has it.
        int job_status = 0;
        if (!run.timed_out && read(report[0], &job_status, sizeof job_status) ==
                                  static_cast<ssize_t>(sizeof job_status))
            status = job_status;
        close(report[0]);
    }
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    if (WIFSTOPPED(status)) run.stopped_by = WSTOPSIG(status);
    if (!call.output_to_pipe) run.out = ReadWholeFile(out_path);
    run.err = ReadWholeFile(err_path);
    return run;
}
