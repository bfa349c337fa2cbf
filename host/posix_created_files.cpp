// host/posix_created_files.cpp: one packet per created file: its name as the data and its
// descriptor as the packet's rights, received with close-on-exec set.
#include "host/posix_created_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "system/host_files.h"
#include "system/interrupted_calls.h"
#include "system/link_packet.h"
#include "system/link_protocol.h"
#include "system/posix_file_system.h"

namespace {

constexpr std::size_t LongestName = 4096;

// Above the standard streams, so that the command's own streams never land on it.
UniqueFd AboveStandardStreams(int fd)
{
    UniqueFd owned(fd);
    if (fd < 0 || fd > STDERR_FILENO) return owned;
    return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

} // namespace

PosixCreatedFileInbox::PosixCreatedFileInbox()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
    own_end_ = AboveStandardStreams(ends[0]);
    commands_end_ = AboveStandardStreams(ends[1]);
    if (!own_end_.IsOpen() || !commands_end_.IsOpen()) {
        own_end_.Reset();
        commands_end_.Reset();
        return;
    }
    // The jukebox only receives, and never waits for a packet.
    ::fcntl(own_end_.Get(), F_SETFL, ::fcntl(own_end_.Get(), F_GETFL) | O_NONBLOCK);
}

void PosixCreatedFileInbox::Prepare(ProgramStart& start, std::optional<FileIdentity> erase_only)
{
    // Also without the socket pair: an erase is held to its one file all the same.
    if (erase_only) start.environment.push_back(JukeboxLink::EraseIdentityEntry(*erase_only));
    if (!commands_end_.IsOpen()) return;
    // Answers that a command killed while it waited never read are dropped, so that the next
    // command reads only its own.
    char stale[64];
    while (::recv(commands_end_.Get(), stale, sizeof stale, MSG_DONTWAIT) > 0 || errno == EINTR) {
    }
    start.shared_descriptor = commands_end_.Get();
    start.environment.push_back(JukeboxLink::DescriptorEntry(commands_end_.Get()));
    start.watched_descriptor = own_end_.Get();
    start.on_watched_ready = [this] { ReceiveReports(); };
}

std::vector<CreatedFile> PosixCreatedFileInbox::Collect()
{
    ReceiveReports();
    return std::exchange(received_, {});
}

void PosixCreatedFileInbox::ReceiveReports()
{
    if (!own_end_.IsOpen()) return;
    for (;;) {
        char name[LongestName];
        JukeboxLink::Packet packet(name, sizeof name);
        const ssize_t got = RetryInterrupted([&] {
            return ::recvmsg(own_end_.Get(), &packet.message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        });
        if (got <= 0) break;
        UniqueFd fd(packet.Descriptor());
        // A cut name or rights cut short: the file is not taken, only closed, and never answered,
        // so the command never names it.
        if (!packet.Whole()) continue;
        if (!fd.IsOpen()) {
            // A hidden name announced before its file is made.
            const std::string_view temporary(name, static_cast<std::size_t>(got));
            if (on_temporary_name_) on_temporary_name_(temporary);
            JukeboxLink::AcknowledgeName(own_end_.Get(), temporary);
            continue;
        }
        const auto status = StatusOfOpen(fd.Get());
        if (!status) continue;
        const std::string file_name(name, static_cast<std::size_t>(got));
        if (on_report_) on_report_(file_name, *status);
        JukeboxLink::AcknowledgeReport(own_end_.Get(), status->identity);
        received_.push_back({file_name, PosixFileSystem::Adopt(fd.Release())});
    }
}
