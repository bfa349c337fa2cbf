// system/link_protocol.h: what the jukebox and the programs it runs agree on about the link
// between them: the names of its two environment entries and the text form of a file's
// identity. The packets themselves are in system/link_packet.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system/file_identity.h"

namespace JukeboxLink {

// "JUKEBOX_LINK_FD=N": the descriptor, a local socket.
inline constexpr std::string_view DescriptorVariable = "JUKEBOX_LINK_FD";
// "JUKEBOX_ERASE_IDENTITY=DEVICE:INODE": the one file that the shell's ERASE may delete.
inline constexpr std::string_view EraseIdentityVariable = "JUKEBOX_ERASE_IDENTITY";

std::string DescriptorEntry(int fd);
std::string EraseIdentityEntry(FileIdentity identity);
// True for an entry that sets either name: only the jukebox's end of the link sets them.
bool IsLinkEntry(std::string_view entry);

// "DEVICE:INODE".
std::string FormatIdentity(FileIdentity identity);
// The jukebox's answer to a report once it has taken note of the file: "noted DEVICE:INODE".
std::string AcknowledgementText(FileIdentity identity);
// Its answer to a temporary name announced before the file is made: "noted NAME".
std::string NameAcknowledgementText(std::string_view name);
// The identity a text of that form names; any other text names no file (inode 0 belongs to
// none).
FileIdentity ReadIdentity(std::string_view text);
// A number of decimal digits only; none for any other text.
std::optional<std::uint64_t> ReadNumber(std::string_view text);

} // namespace JukeboxLink
