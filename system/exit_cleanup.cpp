// system/exit_cleanup.cpp: the process's own registry of what is undone on every way out,
// signals included. The handler runs no destructors and allocates nothing: all it needs lives in
// fixed static storage and it calls only async-signal-safe functions.
#include "system/exit_cleanup.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include "system/interrupted_calls.h"
#include "system/link_packet.h"
#include "system/processes.h"

namespace {

// The terminal: its mode at the start, and the farewells in two buffers so that the handler
// always finds a whole pair while the next is being written: one for the end of the run, one for
// a run cut short (a signal, a stop).
termios saved_mode{};
std::atomic<int> mode_fd{-1};
constexpr std::size_t FarewellCapacity = 128;
enum Farewell { AtTheEnd = 0, CutShort = 1 };
char farewells[2][2][FarewellCapacity];
std::size_t farewell_lengths[2][2] = {};
std::atomic<int> farewell_current{-1};
std::atomic<int> farewell_fd{-1};
std::atomic<bool> terminal_given_back{false};

// Files this run created, each by its path and identity. A path that does not fit a slot is not
// watched.
constexpr int FileSlots = 32;
constexpr std::size_t PathCapacity = 256;
char file_paths[FileSlots][PathCapacity];
FileIdentity file_identities[FileSlots];
std::atomic<bool> file_in_use[FileSlots];
std::atomic<int> report_fd{-1};

// The private working area: its path and an open descriptor of it.
char area_path[4096];
std::atomic<int> area_fd{-1};

std::atomic<int> child_group{0};

constexpr int TerminatingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr int FaultSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
struct sigaction previous_fault_actions[sizeof FaultSignals / sizeof FaultSignals[0]];
volatile sig_atomic_t handling_signal = 0;

// SIGTERM to the group, a short wait for it to go, then SIGKILL for what is left.
void EndChildGroup()
{
    int group = child_group.load();
    if (group <= 0) return;
    kill(-group, SIGTERM);
    for (int round = 0; round < 100; ++round) { // about one second
        while (waitpid(-group, nullptr, WNOHANG) > 0) {
        }
        if (kill(-group, 0) != 0 && errno == ESRCH) return;
        PauseMilliseconds(10);
    }
    kill(-group, SIGKILL);
    while (waitpid(-group, nullptr, WNOHANG) > 0) {
    }
}

FileIdentity IdentityFrom(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Unlinks path only while the entry there is the file of that identity.
void EraseIfSame(const char* path, FileIdentity identity)
{
    struct stat status {};
    if (fstatat(AT_FDCWD, path, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISREG(status.st_mode) || IdentityFrom(status) != identity) return;
    unlinkat(AT_FDCWD, path, 0);
}

// The reports the running command sent and nobody collected: each a name and an open file.
void EraseReportedFiles()
{
    const int fd = report_fd.load();
    if (fd < 0) return;
    for (;;) {
        char name[PathCapacity];
        JukeboxLink::Packet packet(name, sizeof name - 1);
        const ssize_t got = RetryInterrupted(
            [&] { return recvmsg(fd, &packet.message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC); });
        if (got <= 0) return;
        const int file = packet.Descriptor();
        if (file < 0) continue;
        struct stat status {};
        if (packet.Whole() && fstat(file, &status) == 0 &&
            std::memchr(name, '/', static_cast<std::size_t>(got)) == nullptr) {
            name[got] = '\0';
            EraseIfSame(name, IdentityFrom(status));
        }
        close(file);
    }
}

void EraseWatchedFiles()
{
    for (int slot = 0; slot < FileSlots; ++slot) {
        if (file_in_use[slot].load()) EraseIfSame(file_paths[slot], file_identities[slot]);
    }
    EraseReportedFiles();
}

// Every entry of the area (it is the jukebox's own, of mode 0700), then the area itself.
void RemovePrivateArea()
{
    const int fd = area_fd.load();
    if (fd < 0) return;
    alignas(8) char entries[4096];
    for (int round = 0; round < 64; ++round) {
        lseek(fd, 0, SEEK_SET);
        const long got = syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (got <= 0) break;
        bool removed_any = false;
        for (long at = 0; at < got;) {
            struct Entry {
                std::uint64_t inode;
                std::int64_t offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(entries + at);
            const char* name = entries + at + offsetof(Entry, name);
            at += entry->length;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            if (unlinkat(fd, name, 0) == 0) removed_any = true;
        }
        if (!removed_any) break;
    }
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 && lstat(area_path, &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
        rmdir(area_path);
    }
}

bool IsFaultSignal(int signal_number, int* index)
{
    for (int at = 0; at < static_cast<int>(sizeof FaultSignals / sizeof FaultSignals[0]); ++at) {
        if (FaultSignals[at] == signal_number) {
            *index = at;
            return true;
        }
    }
    return false;
}

void RestoreTerminal(Farewell farewell)
{
    if (terminal_given_back.exchange(true)) return;
    // A signal may come while a command owns the terminal: from a background process group
    // the mode can only be set with SIGTTOU ignored.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, &before);
    int current = farewell_current.load();
    int output_fd = farewell_fd.load();
    if (current >= 0 && output_fd >= 0) {
        // A terminal that takes nothing more is past helping.
        [[maybe_unused]] const Transfer written =
            WriteAll(output_fd, farewells[current][farewell], farewell_lengths[current][farewell]);
    }
    int fd = mode_fd.load();
    if (fd >= 0) {
        // The command ended by the handler may have held the foreground: take it back.
        if (child_group.load() > 0 && tcgetpgrp(fd) != getpgrp()) tcsetpgrp(fd, getpgrp());
        tcsetattr(fd, TCSADRAIN, &saved_mode);
    }
    sigaction(SIGTTOU, &before, nullptr);
}

void OnSignal(int signal_number, siginfo_t* info, void*)
{
    if (handling_signal) EndBySignal(signal_number); // a fault inside the cleanup itself
    handling_signal = 1;
    EndChildGroup();
    EraseWatchedFiles();
    RemovePrivateArea();
    RestoreTerminal(CutShort);

    int fault_index = 0;
    if (IsFaultSignal(signal_number, &fault_index)) {
        // A fault the processor raised comes again on return, now to whoever handled it
        // before us (a sanitizer's report, or the default core dump).
        if (info != nullptr && info->si_code > 0 && signal_number != SIGABRT) {
            sigaction(signal_number, &previous_fault_actions[fault_index], nullptr);
            return;
        }
    }
    EndBySignal(signal_number);
}

// Ctrl-Z (or SIGTSTP from outside): the terminal given back as for a run cut short, the running
// command's group stopped with us, and this process stopped. Once continued (fg), the command
// gets the terminal back and goes on too; the raw mode and a whole redraw follow from SIGCONT.
void OnStop(int)
{
    const int saved_errno = errno;
    const int group = child_group.load();
    if (group > 0) kill(-group, SIGSTOP);
    RestoreTerminal(CutShort);

    struct sigaction stop {
    }, ours{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t unblock, before;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &unblock, &before);
    raise(SIGTSTP); // stopped here until continued
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);

    terminal_given_back.store(false);
    const int fd = mode_fd.load();
    if (group > 0) {
        // In front again, the command is handed the terminal as before the stop.
        struct sigaction ignore {
        }, saved{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGTTOU, &ignore, &saved);
        if (fd >= 0 && tcgetpgrp(fd) == getpgrp()) tcsetpgrp(fd, group);
        sigaction(SIGTTOU, &saved, nullptr);
        kill(-group, SIGCONT);
    }
    // A stop the system passed over (a process group with no shell to continue it) brings no
    // SIGCONT: its handler, which takes the raw mode again and has the screen redrawn, is run
    // here all the same.
    raise(SIGCONT);
    errno = saved_errno;
}

// The process's registry: every call goes to the static storage above.
class ProcessCleanup final : public ExitCleanup {
public:
    void InstallSignalHandlers() override
    {
        struct sigaction action {};
        action.sa_sigaction = OnSignal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        for (int signal_number : TerminatingSignals)
            sigaddset(&action.sa_mask, signal_number);
        for (int signal_number : FaultSignals)
            sigaddset(&action.sa_mask, signal_number);
        sigaddset(&action.sa_mask, SIGTSTP); // no stop halfway through the undoing

        for (int signal_number : TerminatingSignals) {
            struct sigaction before {};
            sigaction(signal_number, nullptr, &before);
            if (before.sa_handler == SIG_IGN) continue; // ignored by whoever started us: stays so
            sigaction(signal_number, &action, nullptr);
        }
        int index = 0;
        for (int signal_number : FaultSignals)
            sigaction(signal_number, &action, &previous_fault_actions[index++]);

        struct sigaction stop {};
        stop.sa_handler = OnStop;
        stop.sa_flags = SA_RESTART;
        sigemptyset(&stop.sa_mask);
        struct sigaction before {};
        sigaction(SIGTSTP, nullptr, &before);
        if (before.sa_handler != SIG_IGN) sigaction(SIGTSTP, &stop, nullptr);
    }

    void WatchTerminal(int fd) override
    {
        if (tcgetattr(fd, &saved_mode) != 0) return;
        terminal_given_back.store(false);
        mode_fd.store(fd);
    }

    void SetTerminalFarewell(int output_fd, std::string_view at_end,
                             std::string_view cut_short) override
    {
        if (at_end.size() > FarewellCapacity || cut_short.size() > FarewellCapacity) return;
        int next = farewell_current.load() == 0 ? 1 : 0;
        std::memcpy(farewells[next][AtTheEnd], at_end.data(), at_end.size());
        farewell_lengths[next][AtTheEnd] = at_end.size();
        std::memcpy(farewells[next][CutShort], cut_short.data(), cut_short.size());
        farewell_lengths[next][CutShort] = cut_short.size();
        farewell_fd.store(output_fd);
        farewell_current.store(next);
        terminal_given_back.store(false);
    }

    void RestoreTerminalNow() override { RestoreTerminal(AtTheEnd); }

    void EndBySignal(int signal_number) override { OnSignal(signal_number, nullptr, nullptr); }

    void WatchCreatedFile(std::string_view path, FileIdentity identity) override
    {
        if (path.empty() || path.size() >= PathCapacity) return;
        for (int slot = 0; slot < FileSlots; ++slot) {
            if (file_in_use[slot].load()) continue;
            std::memcpy(file_paths[slot], path.data(), path.size());
            file_paths[slot][path.size()] = '\0';
            file_identities[slot] = identity;
            file_in_use[slot].store(true);
            return;
        }
    }

    void ForgetCreatedFile(FileIdentity identity) override
    {
        for (int slot = 0; slot < FileSlots; ++slot) {
            if (file_in_use[slot].load() && file_identities[slot] == identity)
                file_in_use[slot].store(false);
        }
    }

    void WatchCreatedFileReports(int fd) override { report_fd.store(fd); }

    void WatchPrivateArea(std::string_view path, int fd) override
    {
        ForgetPrivateArea();
        if (path.empty() || path.size() >= sizeof area_path || fd < 0) return;
        std::memcpy(area_path, path.data(), path.size());
        area_path[path.size()] = '\0';
        area_fd.store(fcntl(fd, F_DUPFD_CLOEXEC, 3));
    }

    void ForgetPrivateArea() override
    {
        const int fd = area_fd.exchange(-1);
        if (fd >= 0) close(fd);
    }

    void EraseWatchedFilesNow() override
    {
        EraseWatchedFiles();
        for (int slot = 0; slot < FileSlots; ++slot)
            file_in_use[slot].store(false);
    }

    void WatchChildGroup(int process_group) override { child_group.store(process_group); }

    void ForgetChildGroup() override { child_group.store(0); }
};

} // namespace

ExitCleanup& ProcessExitCleanup()
{
    static ProcessCleanup cleanup;
    return cleanup;
}
