// host/posix_created_files.cpp: one packet per created file: its name as the data and its
// descriptor as the packet's rights, received with close-on-exec set.
#include "host/posix_created_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "system/jukebox_link.h"
#include "system/posix_file_system.h"

namespace {

constexpr std::size_t LongestName = 4096;

// Above the standard streams, so that the command's own streams never land on it.
int AboveStandardStreams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

} // namespace

PosixCreatedFileInbox::PosixCreatedFileInbox()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
    own_end_ = AboveStandardStreams(ends[0]);
    commands_end_ = AboveStandardStreams(ends[1]);
    if (own_end_ < 0 || commands_end_ < 0) {
        if (own_end_ >= 0) ::close(own_end_);
        if (commands_end_ >= 0) ::close(commands_end_);
        own_end_ = commands_end_ = -1;
        return;
    }
    // The jukebox only receives, and never waits for a packet.
    ::fcntl(own_end_, F_SETFL, ::fcntl(own_end_, F_GETFL) | O_NONBLOCK);
}

PosixCreatedFileInbox::~PosixCreatedFileInbox()
{
    if (own_end_ >= 0) ::close(own_end_);
    if (commands_end_ >= 0) ::close(commands_end_);
}

void PosixCreatedFileInbox::Prepare(ProgramStart& start)
{
    if (commands_end_ < 0) return;
    start.shared_descriptor = commands_end_;
    start.environment.push_back(std::string(JukeboxLink::DescriptorVariable) + "=" +
                                std::to_string(commands_end_));
}

std::vector<CreatedFile> PosixCreatedFileInbox::Collect()
{
    std::vector<CreatedFile> files;
    if (own_end_ < 0) return files;
    for (;;) {
        char name[LongestName];
        JukeboxLink::Packet packet(name, sizeof name);
        const ssize_t got = ::recvmsg(own_end_, &packet.message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const int fd = packet.Descriptor();
        if (fd < 0) continue;
        // A cut name or rights cut short: the file is not taken, only closed.
        if (!packet.Whole()) {
            ::close(fd);
            continue;
        }
        files.push_back(
            {std::string(name, static_cast<std::size_t>(got)), PosixFileSystem::Adopt(fd)});
    }
    return files;
}
