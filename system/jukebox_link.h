// system/jukebox_link.h: the companions' side of the one descriptor the jukebox hands to every
// command it runs, named in the command's environment. Through it a companion tells the jukebox
// which files it created (the open file itself goes along, so the jukebox knows the very file
// and not just a name), and by its end of file a companion sees that the jukebox is gone.
// Started without it (by hand, from a script) the companions work as they always do. The packet
// is shared with the jukebox's end.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace JukeboxLink {

// "JUKEBOX_LINK_FD=N": the descriptor, a local socket.
inline constexpr std::string_view DescriptorVariable = "JUKEBOX_LINK_FD";
// "JUKEBOX_ERASE_IDENTITY=DEVICE:INODE": the one file that the shell's ERASE may delete.
inline constexpr std::string_view EraseIdentityVariable = "JUKEBOX_ERASE_IDENTITY";

// The descriptor named in the environment when it is open and a socket; -1 otherwise.
int Descriptor();

// Tells the jukebox that fd is a file this program just created under name in the current
// directory. Nothing happens without the link.
void ReportCreatedFile(int fd, std::string_view name);

// One packet of the link: a file's name as its data and one descriptor as its rights. It holds
// everything in itself and allocates nothing, so the exit cleanup's signal handler reads packets
// with it too; it points into itself, so it stays where it was made.
struct Packet {
    Packet(char* name, std::size_t size) noexcept;
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    void SetDescriptor(int fd) noexcept; // for sending
    // After a receive: the descriptor the packet carried (-1 for none), and whether the name and
    // the rights came whole.
    int Descriptor() const noexcept;
    bool Whole() const noexcept { return (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0; }

    iovec data;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
};

// True when the link is there and its other end, the jukebox's, is closed: the jukebox is gone.
bool JukeboxGone();

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Identity&) const = default;
};
// The identity handed to ERASE, when the environment names one; a value that does not read as
// DEVICE:INODE gives an identity that matches no file, so ERASE deletes nothing.
std::optional<Identity> EraseIdentity();
// "DEVICE:INODE", as EraseIdentity reads it.
std::string FormatIdentity(Identity identity);
// The identity of the entry itself (a symbolic link is not followed); none when it is not there.
std::optional<Identity> IdentityOf(int directory_fd, const char* name);

} // namespace JukeboxLink
