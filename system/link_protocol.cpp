// system/link_protocol.cpp: the link's environment entries and the identity's text form.
#include "system/link_protocol.h"

#include <charconv>

namespace JukeboxLink {

// Builds and reads the short texts that both ends of the link exchange. FormatIdentity gives the
// one text form of an identity, shared by the environment entry and the acknowledgement.
// ReadIdentity splits that form at the first colon and reads both halves with ReadNumber.
std::string DescriptorEntry(int fd)
{
    return std::string(DescriptorVariable) + "=" + std::to_string(fd);
}

std::string EraseIdentityEntry(FileIdentity identity)
{
    return std::string(EraseIdentityVariable) + "=" + FormatIdentity(identity);
}

bool IsLinkEntry(std::string_view entry)
{
    for (const std::string_view name : {DescriptorVariable, EraseIdentityVariable}) {
        // The '=' must follow the name directly: JUKEBOX_LINK_FD=5 matches, while
        // JUKEBOX_LINK_FDS=5 does not. The size test comes first so that the index stays inside
        // the entry.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return true;
    }
    return false;
}

std::string AcknowledgementText(FileIdentity identity)
{
    return "noted " + FormatIdentity(identity);
}

std::string NameAcknowledgementText(std::string_view name)
{
    return "noted " + std::string(name);
}

std::string FormatIdentity(FileIdentity identity)
{
    return std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

FileIdentity ReadIdentity(std::string_view text)
{
    const auto colon = text.find(':');
    const auto device = ReadNumber(text.substr(0, colon));
    const auto inode =
        colon == std::string_view::npos ? std::nullopt : ReadNumber(text.substr(colon + 1));
    if (!device || !inode) return FileIdentity{0, 0};
    return FileIdentity{*device, *inode};
}

std::optional<std::uint64_t> ReadNumber(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "12x" leaves end before the x
    // and is refused. A number beyond 64 bits is refused through error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace JukeboxLink
