// system/pending_file.h: the one file a program is making that must not outlive it when it is
// ended by SIGTERM, SIGHUP or SIGINT (pkunzip's member before it takes its name).
#pragma once

#include <string>

// Installs the handlers that remove the pending file on SIGTERM, SIGHUP and SIGINT, then end the
// program by the same signal; a signal ignored by whoever started the program stays ignored.
void InstallPendingFileRemoval();

// Holds those signals off while it lives, so that the pending file and the entry it names change
// together.
class PendingFileSignalsHeld {
public:
    PendingFileSignalsHeld() noexcept;
    ~PendingFileSignalsHeld();
    PendingFileSignalsHeld(const PendingFileSignalsHeld&) = delete;
    PendingFileSignalsHeld& operator=(const PendingFileSignalsHeld&) = delete;

private:
    unsigned char previous_[128]; // the signal mask before, as the host keeps one
};

// The file at name in directory_fd is the pending one now (a name longer than 63 bytes is
// cut); call while the signals are held.
void SetPendingFile(int directory_fd, const std::string& name) noexcept;
// None is pending; call while the signals are held.
void ClearPendingFile() noexcept;
