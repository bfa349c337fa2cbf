// system/jukebox_link.cpp: the link's companion side: a local socket of sequenced packets, one
// packet per created file: its name as the data, its descriptor as the packet's rights.
#include "system/jukebox_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "system/interrupted_calls.h"
#include "system/link_packet.h"

namespace JukeboxLink {

namespace {

// getenv needs a terminated string, which a view does not promise, so the name is copied first.
// The result points into the environment, not into that copy, and is null when the variable is not
// set.
const char* Variable(std::string_view name)
{
    return std::getenv(std::string(name).c_str());
}

// How long a companion waits for the jukebox to take note of a file: the jukebox answers as soon
// as its record is written, so only a jukebox that stopped answering takes this long.
constexpr auto AcknowledgementWait = std::chrono::seconds(30);

} // namespace

int Descriptor()
{
    const char* value = Variable(DescriptorVariable);
    if (value == nullptr) return -1;
    const auto number = ReadNumber(value);
    if (!number || *number <= 2 || *number > 1 << 20) return -1;
    const int fd = static_cast<int>(*number);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return -1;
    return fd;
}

namespace {

// Sends the packet and waits for the answer expected; false when the jukebox is gone or never
// answers. An answer to a report of an earlier command that never read it is passed over.
bool SendAndAwait(int link, Packet& packet, const std::string& expected)
{
    const ssize_t sent =
        RetryInterrupted([&] { return ::sendmsg(link, &packet.message, MSG_NOSIGNAL); });
    if (sent < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + AcknowledgementWait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd watched{link, POLLIN, 0};
        const int ready =
            RetryInterrupted([&] { return ::poll(&watched, 1, static_cast<int>(left.count())); });
        if (ready <= 0) return false;
        char answer[4200];
        const ssize_t got =
            RetryInterrupted([&] { return ::recv(link, answer, sizeof answer, MSG_DONTWAIT); });
        if (got < 0 && errno == EAGAIN) continue;
        if (got <= 0) return false; // the jukebox is gone
        if (std::string_view(answer, static_cast<std::size_t>(got)) == expected) return true;
    }
}

} // namespace

bool ReportCreatedFile(int fd, std::string_view name)
{
    const int link = Descriptor();
    if (link < 0) return true;
    struct stat status {};
    if (fd < 0 || name.empty() || ::fstat(fd, &status) != 0) return false;
    Packet packet(const_cast<char*>(name.data()), name.size());
    packet.SetDescriptor(fd);
    return SendAndAwait(link, packet,
                        AcknowledgementText({static_cast<std::uint64_t>(status.st_dev),
                                             static_cast<std::uint64_t>(status.st_ino)}));
}

bool AnnounceTemporaryName(std::string_view name)
{
    const int link = Descriptor();
    if (link < 0) return true;
    if (name.empty()) return false;
    Packet packet(const_cast<char*>(name.data()), name.size());
    packet.message.msg_control = nullptr;
    packet.message.msg_controllen = 0;
    return SendAndAwait(link, packet, NameAcknowledgementText(name));
}

bool JukeboxGone()
{
    const int link = Descriptor();
    if (link < 0) return false;
    pollfd watched{link, POLLIN, 0};
    // A timeout of 0 makes this a glance that does not wait. Nothing to report and a failed poll
    // both count as the jukebox still being there.
    if (::poll(&watched, 1, 0) <= 0) return false;
    return (watched.revents & (POLLHUP | POLLERR)) != 0;
}

std::optional<FileIdentity> EraseIdentity()
{
    const char* value = Variable(EraseIdentityVariable);
    if (value == nullptr) return std::nullopt;
    return ReadIdentity(value);
}

} // namespace JukeboxLink
