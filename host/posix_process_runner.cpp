// host/posix_process_runner.cpp: fork and exec with one output pipe, a process group of the
// program's own, the terminal handed to that group while it runs, and exec failures reported
// back through a pipe that closes on a successful exec.
#include "host/posix_process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/exit_cleanup.h"
#include "system/unique_fd.h"

namespace {

constexpr std::size_t OutputChunkBytes = 4096;
constexpr int ExecFailedStatus = 127;
// While the program's group owns the terminal, a change of the window's size is signalled to
// that group alone; the wait for its output is cut short this often so the caller can look.
constexpr auto WindowLookPeriod = std::chrono::milliseconds(200);

// A descriptor on 0, 1 or 2 (the caller's own standard streams were closed) would be overwritten
// when the child puts its streams in place, so every descriptor the child uses lies above them.
UniqueFd AboveStandardStreams(UniqueFd fd)
{
    if (!fd.IsOpen() || fd.Get() > STDERR_FILENO) return fd;
    UniqueFd moved(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    const int error = errno;
    fd.Reset();
    errno = error;
    return moved;
}

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
    int error = 0;
};

Pipe MakePipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {{}, {}, errno};
    Pipe made{AboveStandardStreams(UniqueFd(ends[0])), AboveStandardStreams(UniqueFd(ends[1]))};
    if (made.read_end.Get() < 0 || made.write_end.Get() < 0) made.error = EMFILE;
    return made;
}

// The signals held back from the moment the child exists until the exit cleanup knows its
// group, so that a SIGTERM in between cannot leave it running; and SIGTTOU, held back while the
// child's group owns the terminal, so that the jukebox's own writes and the hand-back of the
// terminal are not stopped.
sigset_t HeldSignals()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTTOU})
        sigaddset(&held, signal_number);
    return held;
}

sigset_t WithTerminalStopHeld(sigset_t mask)
{
    sigaddset(&mask, SIGTTOU);
    return mask;
}

void TakeTerminalBack()
{
    // SIGTTOU is held back here, so a background group may set the foreground group.
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
}

int StatusOf(int wait_status)
{
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return wait_status;
}

int WaitForProcess(pid_t pid)
{
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return StatusOf(wait_status);
}

// The command and its environment as exec takes them; built before fork, as the child may only
// make async-signal-safe calls.
struct ExecArguments {
    explicit ExecArguments(const ProgramStart& start)
    {
        argv.push_back(const_cast<char*>(start.program.c_str()));
        for (const std::string& argument : start.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        for (const std::string& entry : start.environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
    }
    std::vector<char*> argv;
    std::vector<char*> envp;
};

struct ChildSetup {
    const ExecArguments* exec = nullptr;
    const char* program = nullptr;
    int input_fd = -1; // /dev/null, or -1 to keep the terminal
    int output_fd = -1;
    int status_fd = -1;
    int shared_fd = -1;
    bool hand_terminal = false;
    int highest_fd = 0; // for the fallback when close_range is missing
};

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void BecomeProgram(const ChildSetup& setup)
{
    ::setpgid(0, 0);
    // SIGTTOU is still held back, so this background group may take the terminal.
    if (setup.hand_terminal) ::tcsetpgrp(STDIN_FILENO, ::getpid());
    if (setup.input_fd >= 0) ::dup2(setup.input_fd, STDIN_FILENO);
    ::dup2(setup.output_fd, STDOUT_FILENO);
    ::dup2(setup.output_fd, STDERR_FILENO);
    // Nothing the jukebox holds open reaches the program, whether or not it was opened with
    // close-on-exec.
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = STDERR_FILENO + 1; fd <= setup.highest_fd; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    if (setup.shared_fd > STDERR_FILENO) ::fcntl(setup.shared_fd, F_SETFD, 0);
    // A handled signal is reset by exec anyway; an ignored one would stay ignored.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (signal_number != SIGKILL && signal_number != SIGSTOP)
            ::sigaction(signal_number, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    ::execve(setup.program, setup.exec->argv.data(), setup.exec->envp.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(setup.status_fd, &error, sizeof error);
    ::_exit(ExecFailedStatus);
}

class PosixChildProcess final : public ChildProcess {
public:
    PosixChildProcess(pid_t pid, UniqueFd output, int wake_fd, bool hand_terminal,
                      sigset_t caller_mask, ExitCleanup& cleanup)
        : pid_(pid), output_(std::move(output)), wake_fd_(wake_fd), hand_terminal_(hand_terminal),
          caller_mask_(caller_mask), cleanup_(cleanup)
    {
    }
    ~PosixChildProcess() override
    {
        if (waited_) return;
        ::kill(-pid_, SIGTERM);
        ::kill(-pid_, SIGCONT);
        Wait();
    }
    PosixChildProcess(const PosixChildProcess&) = delete;
    PosixChildProcess& operator=(const PosixChildProcess&) = delete;

    std::optional<std::string> ReadOutput() override
    {
        if (output_.Get() < 0) return std::nullopt;
        if (!OutputReady()) return std::string();
        std::string bytes(OutputChunkBytes, '\0');
        for (;;) {
            const ssize_t got = ::read(output_.Get(), bytes.data(), bytes.size());
            if (got > 0) {
                bytes.resize(static_cast<std::size_t>(got));
                return bytes;
            }
            if (got < 0 && errno == EINTR) continue;
            output_.Reset();
            return std::nullopt;
        }
    }

    int Wait() override
    {
        if (waited_) return status_;
        waited_ = true;
        output_.Reset(); // a program still writing meets a closed pipe instead of a full one
        status_ = WaitForProcess(pid_);
        if (hand_terminal_) TakeTerminalBack();
        cleanup_.ForgetChildGroup();
        ::sigprocmask(SIG_SETMASK, &caller_mask_, nullptr);
        return status_;
    }

private:
    // Waits for output together with the wake descriptor; false when the wait was cut short.
    bool OutputReady()
    {
        pollfd ready[2] = {{output_.Get(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        const nfds_t watched = wake_fd_ >= 0 ? 2 : 1;
        const int timeout = hand_terminal_ ? static_cast<int>(WindowLookPeriod.count()) : -1;
        const int count = ::poll(ready, watched, timeout);
        if (count < 0) return errno != EINTR; // poll itself failed: the read waits instead
        if (watched == 2 && ready[1].revents != 0) {
            char sink[64];
            [[maybe_unused]] const ssize_t drained = ::read(wake_fd_, sink, sizeof sink);
        }
        return ready[0].revents != 0;
    }

    pid_t pid_;
    UniqueFd output_;
    int wake_fd_;
    bool hand_terminal_;
    sigset_t caller_mask_;
    ExitCleanup& cleanup_;
    bool waited_ = false;
    int status_ = 0;
};

} // namespace

StartResult PosixProcessRunner::Start(const ProgramStart& start)
{
    const ExecArguments exec(start);
    Pipe output = MakePipe();
    if (output.error != 0) return {nullptr, output.error};
    Pipe status = MakePipe();
    if (status.error != 0) return {nullptr, status.error};
    UniqueFd input;
    if (!input_is_terminal_) {
        input = AboveStandardStreams(UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
        if (input.Get() < 0) return {nullptr, errno};
    }
    // Only a jukebox in the terminal's foreground group may hand the terminal on.
    const bool hand_terminal = input_is_terminal_ && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    const long open_limit = ::sysconf(_SC_OPEN_MAX);

    const sigset_t held = HeldSignals();
    sigset_t caller_mask;
    ::sigprocmask(SIG_BLOCK, &held, &caller_mask);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::sigprocmask(SIG_SETMASK, &caller_mask, nullptr);
        return {nullptr, error};
    }
    if (pid == 0) {
        BecomeProgram(
            {&exec, start.program.c_str(), input.Get(), output.write_end.Get(),
             status.write_end.Get(), start.shared_descriptor, hand_terminal,
             open_limit > 0 && open_limit < INT_MAX ? static_cast<int>(open_limit) : 1024});
    }

    // Both sides set the group and the terminal, so neither order of the two can leave the
    // program reading from a terminal that is not yet its own.
    ::setpgid(pid, pid);
    if (hand_terminal) ::tcsetpgrp(STDIN_FILENO, pid);
    cleanup_.WatchChildGroup(pid);
    const sigset_t running_mask = WithTerminalStopHeld(caller_mask);
    ::sigprocmask(SIG_SETMASK, &running_mask, nullptr);
    output.write_end.Reset();
    status.write_end.Reset();
    input.Reset();

    int exec_error = 0;
    ssize_t got = 0;
    do {
        got = ::read(status.read_end.Get(), &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        WaitForProcess(pid);
        if (hand_terminal) TakeTerminalBack();
        cleanup_.ForgetChildGroup();
        ::sigprocmask(SIG_SETMASK, &caller_mask, nullptr);
        return {nullptr, exec_error};
    }
    return {std::make_unique<PosixChildProcess>(pid, std::move(output.read_end), wake_fd_,
                                                hand_terminal, caller_mask, cleanup_),
            0};
}
