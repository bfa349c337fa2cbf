// system/link_packet.cpp: a packet of sequenced-packet socket data with one descriptor as its
// rights.
#include "system/link_packet.h"

#include <cstring>
#include <string>

#include "system/interrupted_calls.h"
#include "system/link_protocol.h"

namespace JukeboxLink {

// Points one message at the caller's name buffer and at the control buffer inside the packet, so
// the same object can be filled for a send or read after a receive. The name's bytes stay the
// caller's and must outlive the packet's use. The two acknowledgements answer with plain text and
// carry no descriptor.
Packet::Packet(char* name, std::size_t size) noexcept : data{name, size}
{
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
}

// Needs msg_controllen as the constructor set it. A receive overwrites that length, and with 0
// there CMSG_FIRSTHDR gives null.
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

void AcknowledgeName(int own_end, std::string_view name)
{
    const std::string answer = NameAcknowledgementText(name);
    // A companion that has closed its end gives an error here instead of SIGPIPE, and a full
    // socket buffer does not stall the jukebox.
    [[maybe_unused]] const ssize_t sent = RetryInterrupted(
        [&] { return ::send(own_end, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT); });
}

void AcknowledgeReport(int own_end, FileIdentity identity)
{
    const std::string answer = AcknowledgementText(identity);
    [[maybe_unused]] const ssize_t sent = RetryInterrupted(
        [&] { return ::send(own_end, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT); });
}

} // namespace JukeboxLink
