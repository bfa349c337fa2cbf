// system/jukebox_link.h: the companions' side of the one descriptor the jukebox hands to every
// command it runs, named in the command's environment. Through it a companion tells the jukebox
// which files it created (the open file itself goes along, so the jukebox knows the very file
// and not just a name), and by its end of file a companion sees that the jukebox is gone.
// Started without it (by hand, from a script) the companions work as they always do.
#pragma once

#include <optional>
#include <string_view>

#include "system/file_identity.h"
#include "system/link_protocol.h"

namespace JukeboxLink {

// The descriptor named in the environment when it is open and a socket; -1 otherwise.
int Descriptor();

// Tells the jukebox that fd is a file this program just created under name in the current
// directory. Nothing happens without the link.
void ReportCreatedFile(int fd, std::string_view name);

// True when the link is there and its other end, the jukebox's, is closed: the jukebox is gone.
bool JukeboxGone();

// The identity handed to ERASE, when the environment names one; a value that does not read as
// DEVICE:INODE gives an identity that matches no file, so ERASE deletes nothing.
std::optional<FileIdentity> EraseIdentity();

} // namespace JukeboxLink
