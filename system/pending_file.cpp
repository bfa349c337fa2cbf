// system/pending_file.cpp: the pending file's handler, in static storage, calling only
// async-signal-safe functions.
#include "system/pending_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// Keeps one file name in static storage and deletes that file when one of three signals ends the
// program. The handler reads what ordinary code writes, so SetPendingFile and ClearPendingFile
// rely on their caller holding a PendingFileSignalsHeld. After the unlink the handler raises the
// same signal again, so a waiting parent sees a death by that signal.
constexpr int CleanupSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Set and cleared only while the signals are held.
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

// The constructor of PendingFileSignalsHeld copies a sigset_t into the 128 raw bytes of previous_;
// a larger type would write past them.
static_assert(sizeof(sigset_t) <= 128);

} // namespace

void InstallPendingFileRemoval()
{
    struct sigaction action {};
    action.sa_handler = RemovePendingFile;
    sigemptyset(&action.sa_mask);
    // Each cleanup signal blocks the others while its handler runs, so a second one cannot
    // interrupt the removal.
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

PendingFileSignalsHeld::PendingFileSignalsHeld() noexcept
{
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : CleanupSignals)
        sigaddset(&blocked, signal_number);
    sigset_t previous;
    sigemptyset(&previous);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    std::memcpy(previous_, &previous, sizeof previous);
}

PendingFileSignalsHeld::~PendingFileSignalsHeld()
{
    sigset_t previous;
    std::memcpy(&previous, previous_, sizeof previous);
    // Puts the saved mask back instead of unblocking the signals, so an inner hold leaves an outer
    // one in force.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void SetPendingFile(int directory_fd, const std::string& name) noexcept
{
    // Only the number is kept, so the directory must stay open while the file is pending.
    pending_directory = directory_fd;
    std::snprintf(pending_name, sizeof pending_name, "%s", name.c_str());
    pending_set = 1;
}

void ClearPendingFile() noexcept
{
    pending_set = 0;
}
