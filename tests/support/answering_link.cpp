// tests/support/answering_link.cpp: a thread that takes each packet of the link and answers it.
#include "tests/support/answering_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "system/link_packet.h"

AnsweringLink::AnsweringLink()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0)
        throw std::runtime_error("no socket pair for the link");
    own_end_ = ends[0];
    commands_end_ = ends[1];
    answering_ = std::thread([this] { Answer(); });
}

AnsweringLink::~AnsweringLink()
{
    CloseOwnEnd();
    ::close(commands_end_);
}

std::string AnsweringLink::Entry() const
{
    return "JUKEBOX_LINK_FD=" + std::to_string(commands_end_);
}

std::vector<std::string> AnsweringLink::Reported() const
{
    const std::lock_guard lock(guard_);
    return reported_;
}

void AnsweringLink::CloseOwnEnd()
{
    if (stopping_.exchange(true)) return;
    answering_.join();
    ::close(own_end_);
}

void AnsweringLink::Answer()
{
    while (!stopping_) {
        pollfd ready{own_end_, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        char name[4096];
        JukeboxLink::Packet packet(name, sizeof name);
        const ssize_t got = ::recvmsg(own_end_, &packet.message, MSG_DONTWAIT);
        if (got <= 0) continue;
        const int fd = packet.Descriptor();
        struct stat status {};
        if (fd < 0) {
            const std::string_view temporary(name, static_cast<std::size_t>(got));
            {
                const std::lock_guard lock(guard_);
                reported_.push_back("temporary " + std::string(temporary));
            }
            JukeboxLink::AcknowledgeName(own_end_, temporary);
        } else if (::fstat(fd, &status) == 0) {
            {
                const std::lock_guard lock(guard_);
                reported_.emplace_back(name, static_cast<std::size_t>(got));
            }
            JukeboxLink::AcknowledgeReport(own_end_, {static_cast<std::uint64_t>(status.st_dev),
                                                      static_cast<std::uint64_t>(status.st_ino)});
        }
        if (fd >= 0) ::close(fd);
    }
}
