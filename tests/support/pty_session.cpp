// tests/support/pty_session.cpp: a program run in a pseudo-terminal.
#include "tests/support/pty_session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/work_area.h"

extern char** environ;

namespace {

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes)
{
    std::map<std::string, std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        auto equals = text.find('=');
        if (equals != std::string::npos) entries[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const char* name : {"COLORTERM", "JUKEBOX_SCREEN_DUMP", "LINES", "COLUMNS"})
        entries.erase(name);
    entries["TERM"] = "xterm-256color";
    entries["XDG_STATE_HOME"] = TestStateHome().string();
    for (const std::string& change : changes) {
        auto equals = change.find('=');
        if (equals == std::string::npos)
            entries.erase(change);
        else
            entries[change.substr(0, equals)] = change.substr(equals + 1);
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : entries)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

bool SameMode(const termios& first, const termios& second)
{
    return first.c_iflag == second.c_iflag && first.c_oflag == second.c_oflag &&
           first.c_cflag == second.c_cflag && first.c_lflag == second.c_lflag &&
           std::memcmp(first.c_cc, second.c_cc, sizeof first.c_cc) == 0;
}

} // namespace

std::string_view KeyBytes(Key key)
{
    switch (key) {
    case Key::Enter: return "\r";
    case Key::Esc: return "\x1b";
    case Key::Up: return "\x1b[A";
    case Key::Down: return "\x1b[B";
    case Key::Right: return "\x1b[C";
    case Key::Left: return "\x1b[D";
    case Key::Home: return "\x1b[H";
    case Key::End: return "\x1b[F";
    case Key::PageUp: return "\x1b[5~";
    case Key::PageDown: return "\x1b[6~";
    case Key::Insert: return "\x1b[2~";
    case Key::Delete: return "\x1b[3~";
    case Key::Backspace: return "\x7f";
    case Key::Tab: return "\t";
    case Key::F1: return "\x1bOP";
    case Key::F2: return "\x1bOQ";
    case Key::F3: return "\x1bOR";
    case Key::F4: return "\x1bOS";
    case Key::F5: return "\x1b[15~";
    case Key::F6: return "\x1b[17~";
    case Key::F7: return "\x1b[18~";
    case Key::F8: return "\x1b[19~";
    case Key::F9: return "\x1b[20~";
    case Key::F10: return "\x1b[21~";
    }
    return "";
}

PtySession::PtySession(const std::filesystem::path& program,
                       const std::filesystem::path& working_directory, PtySize size,
                       std::vector<std::string> environment, std::vector<std::string> arguments)
    : screen_(size.columns, size.rows)
{
    winsize window{};
    window.ws_col = static_cast<unsigned short>(size.columns);
    window.ws_row = static_cast<unsigned short>(size.rows);
    if (openpty(&master_fd_, &slave_fd_, nullptr, nullptr, &window) != 0)
        throw std::runtime_error("openpty: " + std::string(std::strerror(errno)));
    fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
    tcgetattr(slave_fd_, &mode_before_);

    // Everything the child needs is made before the fork: after it only system calls.
    std::vector<std::string> argument_texts{program.string()};
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment_texts = ChildEnvironment(environment);
    std::vector<char*> argv = Pointers(argument_texts);
    std::vector<char*> envp = Pointers(environment_texts);
    std::string directory = working_directory.string();
    std::string program_path = program.string();
    int exec_report[2];
    if (pipe2(exec_report, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        setsid();
        ioctl(slave_fd_, TIOCSCTTY, 0);
        dup2(slave_fd_, 0);
        dup2(slave_fd_, 1);
        dup2(slave_fd_, 2);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTTOU, SIGTTIN})
            signal(signal_number, SIG_DFL);
        int failure = 0;
        if (chdir(directory.c_str()) == 0) execve(program_path.c_str(), argv.data(), envp.data());
        failure = errno;
        [[maybe_unused]] ssize_t written = write(exec_report[1], &failure, sizeof failure);
        _exit(127);
    }
    close(exec_report[1]);
    int failure = 0;
    ssize_t got = read(exec_report[0], &failure, sizeof failure);
    close(exec_report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        waitpid(pid_, nullptr, 0);
        exited_ = true;
        throw std::runtime_error("cannot run " + program_path + ": " + std::strerror(failure));
    }
}

PtySession::~PtySession()
{
    if (pid_ > 0 && !exited_) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_fd_ >= 0) close(master_fd_);
    if (slave_fd_ >= 0) close(slave_fd_);
}

void PtySession::Type(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = write(master_fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
            Pump(std::chrono::milliseconds(5)); // the program may be waiting for us to read
        } else {
            return;
        }
    }
}

void PtySession::Press(Key key)
{
    Type(KeyBytes(key));
}

void PtySession::Press(std::initializer_list<Key> keys)
{
    for (auto key = keys.begin(); key != keys.end(); ++key) {
        Press(*key);
        if (*key == Key::Esc && key + 1 != keys.end()) {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(80);
            while (std::chrono::steady_clock::now() < until)
                Pump(std::chrono::milliseconds(10));
        }
    }
}

bool PtySession::Pump(std::chrono::milliseconds wait)
{
    bool got_any = false;
    pollfd ready{master_fd_, POLLIN, 0};
    int timeout = static_cast<int>(wait.count());
    while (poll(&ready, 1, timeout) > 0 && (ready.revents & POLLIN)) {
        char bytes[4096];
        ssize_t got = read(master_fd_, bytes, sizeof bytes);
        if (got <= 0) break;
        std::string_view chunk(bytes, static_cast<std::size_t>(got));
        output_.append(chunk);
        screen_.Feed(chunk);
        got_any = true;
        timeout = 0; // take what else is there without waiting again
    }
    return got_any;
}

bool PtySession::WaitForScreenText(std::string_view text, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Pump(std::chrono::milliseconds(0));
        if (screen_.Contains(text)) return true;
        if (std::chrono::steady_clock::now() >= deadline) break;
        Pump(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "\"" << text << "\" did not appear on the screen:\n" << screen_.Picture();
    return false;
}

std::optional<int> PtySession::WaitForExit(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
        int status = 0;
        pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            exited_ = true;
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        Pump(std::chrono::milliseconds(10));
    }
    while (Pump(std::chrono::milliseconds(20))) {
    }
    return exit_status_;
}

void PtySession::Signal(int signal_number)
{
    if (!exited_) kill(pid_, signal_number);
}

void PtySession::Resize(PtySize size)
{
    Pump(std::chrono::milliseconds(0));
    winsize window{};
    window.ws_col = static_cast<unsigned short>(size.columns);
    window.ws_row = static_cast<unsigned short>(size.rows);
    screen_.Resize(size.columns, size.rows);
    ioctl(master_fd_, TIOCSWINSZ, &window);
}

const TerminalEmulator& PtySession::Screen()
{
    Pump(std::chrono::milliseconds(0));
    return screen_;
}

bool PtySession::TerminalRestored()
{
    Pump(std::chrono::milliseconds(0));
    termios mode_now{};
    if (tcgetattr(slave_fd_, &mode_now) != 0) return false;
    return SameMode(mode_before_, mode_now) && screen_.CursorVisible() && screen_.PenIsReset();
}

void PtySession::GiveBackModeBefore()
{
    tcsetattr(slave_fd_, TCSANOW, &mode_before_);
}

bool PtySession::InRawMode() const
{
    termios mode_now{};
    if (tcgetattr(slave_fd_, &mode_now) != 0) return false;
    return (mode_now.c_lflag & (ICANON | ECHO)) == 0;
}
