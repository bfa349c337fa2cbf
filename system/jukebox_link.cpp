// system/jukebox_link.cpp: the link's companion side: a local socket of sequenced packets, one
// packet per created file: its name as the data, its descriptor as the packet's rights.
#include "system/jukebox_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "system/interrupted_calls.h"
#include "system/link_packet.h"

namespace JukeboxLink {

namespace {

const char* Variable(std::string_view name)
{
    return std::getenv(std::string(name).c_str());
}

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

void ReportCreatedFile(int fd, std::string_view name)
{
    const int link = Descriptor();
    if (link < 0 || fd < 0 || name.empty()) return;
    Packet packet(const_cast<char*>(name.data()), name.size());
    packet.SetDescriptor(fd);
    // A jukebox that takes no report does without it.
    [[maybe_unused]] const ssize_t sent =
        RetryInterrupted([&] { return ::sendmsg(link, &packet.message, MSG_NOSIGNAL); });
}

bool JukeboxGone()
{
    const int link = Descriptor();
    if (link < 0) return false;
    pollfd watched{link, POLLIN, 0};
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
