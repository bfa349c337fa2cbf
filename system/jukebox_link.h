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

// Tells the jukebox that fd is a file this program made, to take name in the current directory,
// and waits until the jukebox has taken note of it: only then may the file take its name, so
// that no kill of either program can leave it there unknown. True when it may (at once without
// the link: started by hand, from a script); false when the jukebox is gone or never answers.
[[nodiscard]] bool ReportCreatedFile(int fd, std::string_view name);

// Where the file system makes no unnamed files: tells the jukebox the hidden name a file of this
// program is about to be made under, and waits for its note, so that a kill after the file is
// made leaves it known. True when it may be made (at once without the link).
[[nodiscard]] bool AnnounceTemporaryName(std::string_view name);

// True when the link is there and its other end, the jukebox's, is closed: the jukebox is gone.
bool JukeboxGone();

// The identity handed to ERASE, when the environment names one; a value that does not read as
// DEVICE:INODE gives an identity that matches no file, so ERASE deletes nothing.
std::optional<FileIdentity> EraseIdentity();

} // namespace JukeboxLink
