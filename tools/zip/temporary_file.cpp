// tools/zip/temporary_file.cpp: the temporary file of an extraction, and its removal on a signal.
#include "tools/zip/temporary_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/zip/tool_error.h"

namespace {

constexpr int CleanupSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int CreateAttempts = 64;
constexpr mode_t CreateMode = 0644; // less the umask; never a set-uid or executable bit

// The file the signal handler removes: set and cleared only while the signals are blocked.
volatile std::sig_atomic_t pending_set = 0;
int pending_directory = AT_FDCWD;
char pending_name[64];

extern "C" void RemovePendingFile(int signal_number)
{
    if (pending_set != 0) unlinkat(pending_directory, pending_name, 0);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number); // delivered once the handler returns, with the default action
}

// Holds off the cleanup signals while the pending file changes.
class SignalBlock {
public:
    SignalBlock()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal_number : CleanupSignals)
            sigaddset(&blocked, signal_number);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t previous_;
};

std::string FreshName()
{
    std::uint64_t random = 0;
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        static std::uint64_t counter = 0;
        random = (static_cast<std::uint64_t>(getpid()) << 32) ^
                 static_cast<std::uint64_t>(time(nullptr)) ^ ++counter * 0x9e3779b97f4a7c15ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, ".pkunzip-%012llx",
                  static_cast<unsigned long long>(random & 0xffffffffffffull));
    return name;
}

} // namespace

void InstallTemporaryFileCleanup()
{
    struct sigaction action {};
    action.sa_handler = RemovePendingFile;
    sigemptyset(&action.sa_mask);
    for (int signal_number : CleanupSignals)
        sigaddset(&action.sa_mask, signal_number);
    for (int signal_number : CleanupSignals) {
        struct sigaction previous {};
        // A signal the caller chose to ignore stays ignored.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal_number, &action, nullptr);
    }
}

TemporaryFile::TemporaryFile(int directory_fd, std::string_view final_name)
    : directory_fd_(directory_fd), final_name_(final_name)
{
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        std::string name = FreshName();
        SignalBlock block;
        const int fd = openat(directory_fd_, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, CreateMode);
        if (fd < 0) {
            const int failure = errno;
            if (failure == EEXIST) continue;
            throw ToolError("cannot create a file for " + final_name_ +
                            " here: " + std::strerror(failure));
        }
        file_ = UniqueFd(fd);
        name_ = std::move(name);
        pending_directory = directory_fd_;
        std::snprintf(pending_name, sizeof pending_name, "%s", name_.c_str());
        pending_set = 1;
        return;
    }
    throw ToolError("cannot find a free temporary name for " + final_name_);
}

TemporaryFile::~TemporaryFile()
{
    if (committed_ || name_.empty()) return;
    SignalBlock block;
    unlinkat(directory_fd_, name_.c_str(), 0);
    pending_set = 0;
}

void TemporaryFile::Write(const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = write(file_.Get(), bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int failure = written < 0 ? errno : ENOSPC;
            throw ToolError("cannot write " + final_name_ + ": " + std::strerror(failure));
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

UniqueFd TemporaryFile::Commit(std::time_t modified)
{
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    futimens(file_.Get(), times); // a date the file system refuses is no reason to fail
    // Opened for reading before the name is given, so that it is surely this very file.
    UniqueFd kept(openat(directory_fd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (const int failure = file_.Close()) {
        throw ToolError("cannot write " + final_name_ + ": " + std::strerror(failure));
    }

    SignalBlock block;
    int result = renameat2(directory_fd_, name_.c_str(), directory_fd_, final_name_.c_str(),
                           RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        // A file system without renameat2's flags: a hard link never replaces either.
        result = linkat(directory_fd_, name_.c_str(), directory_fd_, final_name_.c_str(), 0);
        if (result == 0) unlinkat(directory_fd_, name_.c_str(), 0);
    }
    if (result != 0) {
        const int failure = errno;
        if (failure == EEXIST) throw ExistingFileError(final_name_);
        throw ToolError("cannot name the file " + final_name_ + ": " + std::strerror(failure));
    }
    committed_ = true;
    pending_set = 0;
    return kept;
}
