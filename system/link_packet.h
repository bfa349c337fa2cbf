// system/link_packet.h: one packet of the link, for its two ends: a companion sends it, the
// jukebox's inbox and the exit cleanup's signal handler receive it.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <string_view>

#include "system/file_identity.h"

namespace JukeboxLink {

// A file's name as its data and one descriptor as its rights. It holds everything in itself and
// allocates nothing, so the exit cleanup's signal handler reads packets with it too; it points
// into itself, so it stays where it was made.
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

// The jukebox's answer to a report, sent on its own end: the identity of the file it has taken
// note of (AcknowledgementText); never waits.
void AcknowledgeReport(int own_end, FileIdentity identity);
// Its answer to a temporary name announced without a file (NameAcknowledgementText).
void AcknowledgeName(int own_end, std::string_view name);

} // namespace JukeboxLink
