// host/posix_process_runner.cpp: a program started (StartProgram, the shell's start too) with one
// output pipe, a process group of its own and the terminal handed to that group while it runs.
// The child shares the jukebox's memory until its exec (no copy of the address space is made),
// and a failed exec is reported by the start itself, which waits for that child.
#include "host/posix_process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/exit_cleanup.h"
#include "system/interrupted_calls.h"
#include "system/processes.h"
#include "system/unique_fd.h"

namespace {

constexpr std::size_t OutputChunkBytes = 4096;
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

// What the child gets before its exec: a process group of its own, the terminal handed to that
// group, its standard streams in place, every other descriptor closed but the shared one, every
// signal at its default action and none blocked. input_fd: /dev/null, or -1 to keep the terminal.
void BuildChildSetup(ChildSetup& setup, int input_fd, int output_fd, int shared_fd,
                     bool hand_terminal)
{
    setup.OwnGroupAndDefaultSignals();
    // The file actions run after the group is set and while every signal is still blocked in the
    // child, so this background group may take the terminal.
    if (hand_terminal) setup.TakeTerminal(STDIN_FILENO);
    if (input_fd >= 0) setup.CopyOnto(input_fd, STDIN_FILENO);
    setup.CopyOnto(output_fd, STDOUT_FILENO);
    setup.CopyOnto(output_fd, STDERR_FILENO);
    // Nothing the jukebox holds open reaches the program, whether or not it was opened with
    // close-on-exec, but the shared descriptor, under the number the program was told. It is
    // copied to the lowest free number first and back after the rest is closed: a copy made by
    // dup2 onto another number never has close-on-exec, whatever the original had. (Clearing
    // close-on-exec on the original instead, around the start, would hand it to any program
    // another thread started meanwhile.)
    constexpr int FirstFree = STDERR_FILENO + 1;
    if (shared_fd < FirstFree) {
        setup.CloseFrom(FirstFree);
        return;
    }
    const int parked = shared_fd == FirstFree ? FirstFree + 1 : FirstFree;
    setup.CopyOnto(shared_fd, parked);
    setup.CloseFrom(parked + 1);
    setup.CopyOnto(parked, shared_fd);
    setup.Close(parked);
}

class PosixChildProcess final : public ChildProcess {
public:
    PosixChildProcess(pid_t pid, UniqueFd output, int wake_fd, bool hand_terminal,
                      sigset_t caller_mask, ExitCleanup& cleanup, int watched_fd,
                      std::function<void()> on_watched_ready)
        : pid_(pid), output_(std::move(output)), wake_fd_(wake_fd), hand_terminal_(hand_terminal),
          caller_mask_(caller_mask), cleanup_(cleanup), watched_fd_(watched_fd),
          on_watched_ready_(std::move(on_watched_ready))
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
        const long got = ReadSome(output_.Get(), bytes.data(), bytes.size());
        if (got > 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
        output_.Reset();
        return std::nullopt;
    }

    int Wait() override
    {
        if (waited_) return status_;
        waited_ = true;
        output_.Reset(); // a program still writing meets a closed pipe instead of a full one
        if (!ended_) status_ = WaitForExit(pid_, &ending_signal_);
        if (hand_terminal_) TakeTerminalBack();
        cleanup_.ForgetChildGroup();
        ::sigprocmask(SIG_SETMASK, &caller_mask_, nullptr);
        return status_;
    }

    int EndingSignal() const override { return ending_signal_; }

private:
    // Waits for output together with the wake descriptor and the watched one (whose handler
    // runs at once); false when the wait was cut short.
    bool OutputReady()
    {
        pollfd ready[3] = {
            {output_.Get(), POLLIN, 0}, {watched_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        const int timeout = hand_terminal_ ? static_cast<int>(WindowLookPeriod.count()) : -1;
        const int count = ::poll(ready, 3, timeout); // a descriptor of -1 is passed over
        if (count < 0) return errno != EINTR;        // poll itself failed: the read waits instead
        if (ready[1].revents != 0 && on_watched_ready_) on_watched_ready_();
        if (ready[2].revents != 0) {
            char sink[64];
            [[maybe_unused]] const ssize_t drained = ::read(wake_fd_, sink, sizeof sink);
        }
        if (ready[0].revents == 0 && hand_terminal_) FollowTheCommandsStops();
        return ready[0].revents != 0;
    }

    // The program has the terminal in front, so Ctrl-Z stops it, not the jukebox: the jukebox
    // then stops too (its SIGTSTP handler gives the terminal back), and once continued hands the
    // program the terminal and continues it; the caller redraws the screen. A jukebox continued
    // after a stop of its own (SIGSTOP from outside, then fg) is in front itself: the terminal
    // goes back to the program, and a program stopped meanwhile for want of it goes on.
    void FollowTheCommandsStops()
    {
        if (ended_) return;
        if (::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) ::tcsetpgrp(STDIN_FILENO, pid_);
        const ChildState state = LookAtChild(pid_);
        if (state.kind == ChildState::Kind::Stopped) {
            if (state.signal == SIGTTIN || state.signal == SIGTTOU)
                ::kill(-pid_, SIGCONT);
            else
                ::raise(SIGTSTP);
        } else if (state.kind == ChildState::Kind::Ended) {
            ended_ = true;
            status_ = state.status;
            ending_signal_ = state.signal;
        }
    }

    pid_t pid_;
    UniqueFd output_;
    int wake_fd_;
    bool hand_terminal_;
    sigset_t caller_mask_;
    ExitCleanup& cleanup_;
    int watched_fd_;
    std::function<void()> on_watched_ready_;
    bool waited_ = false;
    bool ended_ = false; // reaped while its output was awaited
    int status_ = 0;
    int ending_signal_ = 0;
};

} // namespace

StartResult PosixProcessRunner::Start(const ProgramStart& start)
{
    ProgramCall call{start.program, {start.program}};
    call.arguments.insert(call.arguments.end(), start.arguments.begin(), start.arguments.end());
    Pipe output = MakePipe();
    if (output.error != 0) return {nullptr, output.error};
    UniqueFd input;
    if (!input_is_terminal_) {
        input = AboveStandardStreams(UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
        if (input.Get() < 0) return {nullptr, errno};
    }
    // Only a jukebox in the terminal's foreground group may hand the terminal on.
    const bool hand_terminal = input_is_terminal_ && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    ChildSetup setup;
    BuildChildSetup(setup, input.Get(), output.write_end.Get(), start.shared_descriptor,
                    hand_terminal);

    const sigset_t held = HeldSignals();
    sigset_t caller_mask;
    ::sigprocmask(SIG_BLOCK, &held, &caller_mask);
    // Returns once the child has made its exec, or has failed and been waited for.
    long pid = 0;
    const int error = StartProgram(call, &start.environment, &setup, pid);
    if (error != 0) {
        // The child may have taken the terminal before its exec failed.
        if (hand_terminal) TakeTerminalBack();
        ::sigprocmask(SIG_SETMASK, &caller_mask, nullptr);
        return {nullptr, error};
    }
    cleanup_.WatchChildGroup(pid);
    const sigset_t running_mask = WithTerminalStopHeld(caller_mask);
    ::sigprocmask(SIG_SETMASK, &running_mask, nullptr);
    output.write_end.Reset();
    input.Reset();
    return {std::make_unique<PosixChildProcess>(pid, std::move(output.read_end), wake_fd_,
                                                hand_terminal, caller_mask, cleanup_,
                                                start.watched_descriptor, start.on_watched_ready),
            0};
}
