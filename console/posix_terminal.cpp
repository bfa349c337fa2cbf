// console/posix_terminal.cpp: the terminal's descriptors, its raw mode and its size.
#include "console/posix_terminal.h"

#include <cerrno>
#include <climits>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include "console/keyboard.h"
#include "system/exit_cleanup.h"
#include "system/interrupted_calls.h"

namespace {

// SIGWINCH sets the flag and wakes a waiting ReadByte through the pipe.
std::atomic<bool> window_resized{false};
int resize_pipe[2] = {-1, -1};

void OnWindowChange(int)
{
    int saved_errno = errno;
    window_resized.store(true);
    if (resize_pipe[1] >= 0) {
        char wake = 1;
        [[maybe_unused]] ssize_t written = write(resize_pipe[1], &wake, 1);
    }
    errno = saved_errno;
}

// The raw mode the terminal was put in, given again when the program is continued after an
// outside stop (kill -TSTP, -STOP): the shell has put the terminal back in its own mode
// meanwhile, and written over the screen, so a whole redraw follows too.
termios raw_mode{};
std::atomic<int> raw_mode_fd{-1};

void OnContinue(int signal_number)
{
    int saved_errno = errno;
    const int fd = raw_mode_fd.load();
    if (fd >= 0) tcsetattr(fd, TCSANOW, &raw_mode);
    OnWindowChange(signal_number);
    errno = saved_errno;
}

void WatchWindowSize()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    if (pipe2(resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0) resize_pipe[0] = resize_pipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnWindowChange;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = OnContinue;
    sigaction(SIGCONT, &action, nullptr);
}

void DrainResizePipe()
{
    char sink[64];
    while (resize_pipe[0] >= 0 && read(resize_pipe[0], sink, sizeof sink) > 0) {
    }
}

constexpr cc_t CtrlC = 3;
constexpr cc_t CtrlZ = 26;

int PollTimeout(std::chrono::milliseconds wait)
{
    if (wait == WaitForever) return -1;
    if (wait.count() <= 0) return 0;
    return wait.count() > INT_MAX ? INT_MAX : static_cast<int>(wait.count());
}

} // namespace

UniqueFd OpenControllingTerminal()
{
    return UniqueFd(
        RetryInterrupted([] { return open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC); }));
}

PosixTerminal::PosixTerminal(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd)
{
    if (IsTerminal(output_fd) || IsTerminal(input_fd)) WatchWindowSize();
}

void PosixTerminal::Write(std::string_view bytes)
{
    while (!bytes.empty() && !output_broken_) {
        const ssize_t written =
            RetryInterrupted([&] { return write(output_fd_, bytes.data(), bytes.size()); });
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            pollfd ready{output_fd_, POLLOUT, 0};
            poll(&ready, 1, -1);
        } else {
            output_broken_ = true;
        }
    }
}

std::optional<std::uint8_t> PosixTerminal::ReadByte(std::chrono::milliseconds wait)
{
    if (input_begin_ == input_end_) {
        pollfd ready[2] = {{input_fd_, POLLIN, 0}, {resize_pipe[0], POLLIN, 0}};
        int count = poll(ready, resize_pipe[0] >= 0 ? 2 : 1, PollTimeout(wait));
        if (count <= 0) return std::nullopt; // the wait ran out, or a signal came
        if (resize_pipe[0] >= 0 && (ready[1].revents & POLLIN)) DrainResizePipe();
        if (ready[0].revents == 0) return std::nullopt;
        ssize_t got = read(input_fd_, input_.data(), input_.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return std::nullopt;
        if (got <= 0) throw InputExhausted{}; // end of the input, or the terminal hung up
        input_begin_ = 0;
        input_end_ = static_cast<std::size_t>(got);
    }
    return input_[input_begin_++];
}

WindowSize PosixTerminal::Size() const
{
    winsize size{};
    if (ioctl(output_fd_, TIOCGWINSZ, &size) != 0 && ioctl(input_fd_, TIOCGWINSZ, &size) != 0)
        return {};
    if (size.ws_col == 0 || size.ws_row == 0) return {};
    return {size.ws_col, size.ws_row};
}

bool PosixTerminal::TakeResize()
{
    // The wake-up it leaves for waits elsewhere is taken with it.
    DrainResizePipe();
    return window_resized.exchange(false);
}

int PosixTerminal::WindowChangeFd() const
{
    return resize_pipe[0];
}

TerminalModeGuard::TerminalModeGuard(int fd, ExitCleanup& cleanup) : cleanup_(cleanup)
{
    cleanup_.WatchTerminal(fd);
    termios mode{};
    if (tcgetattr(fd, &mode) != 0) return;
    mode.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // Ctrl-C and Ctrl-Z stay the terminal's: they signal SIGINT and SIGTSTP to whichever group
    // is in front (this program, or its command), wherever the program waits. No other key
    // signals anything.
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    mode.c_lflag |= ISIG;
    mode.c_cc[VINTR] = CtrlC;
    mode.c_cc[VSUSP] = CtrlZ;
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSADRAIN, &mode); // TCSADRAIN keeps keys typed before the start
    raw_mode = mode;
    raw_mode_fd.store(fd);
    // A program with raw mode but no console of its own (the player) takes it again after a
    // stop too.
    WatchWindowSize();
}

TerminalModeGuard::~TerminalModeGuard()
{
    raw_mode_fd.store(-1);
    cleanup_.RestoreTerminalNow();
}
