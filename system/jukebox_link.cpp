// system/jukebox_link.cpp: the link's companion side: a local socket of sequenced packets, one
// packet per created file: its name as the data, its descriptor as the packet's rights.
#include "system/jukebox_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/interrupted_calls.h"

namespace JukeboxLink {

namespace {

const char* Variable(std::string_view name)
{
    return std::getenv(std::string(name).c_str());
}

std::optional<std::uint64_t> Number(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

int Descriptor()
{
    const char* value = Variable(DescriptorVariable);
    if (value == nullptr) return -1;
    const auto number = Number(value);
    if (!number || *number <= 2 || *number > 1 << 20) return -1;
    const int fd = static_cast<int>(*number);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return -1;
    return fd;
}

Packet::Packet(char* name, std::size_t size) noexcept : data{name, size}
{
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
}

void Packet::SetDescriptor(int fd) noexcept
{
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
}

// The control buffer has room for one header, so the first is the only one.
int Packet::Descriptor() const noexcept
{
    int fd = -1;
    const cmsghdr* rights = CMSG_FIRSTHDR(&message);
    if (rights != nullptr && rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS &&
        rights->cmsg_len >= CMSG_LEN(sizeof(int))) {
        std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
    }
    return fd;
}

void ReportCreatedFile(int fd, std::string_view name)
{
    const int link = Descriptor();
    if (link < 0 || fd < 0 || name.empty()) return;
    Packet packet(const_cast<char*>(name.data()), name.size());
    packet.SetDescriptor(fd);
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

std::optional<Identity> EraseIdentity()
{
    const char* value = Variable(EraseIdentityVariable);
    if (value == nullptr) return std::nullopt;
    const std::string_view text = value;
    const auto colon = text.find(':');
    const auto device = Number(text.substr(0, colon));
    const auto inode =
        colon == std::string_view::npos ? std::nullopt : Number(text.substr(colon + 1));
    // Inode 0 belongs to no file.
    if (!device || !inode) return Identity{0, 0};
    return Identity{*device, *inode};
}

std::string FormatIdentity(Identity identity)
{
    return std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

std::optional<Identity> IdentityOf(int directory_fd, const char* name)
{
    struct stat status {};
    if (::fstatat(directory_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return Identity{static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino)};
}

} // namespace JukeboxLink
