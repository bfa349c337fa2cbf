// tools/zip/extraction.cpp: a member written into a directory, all or nothing.
#include "tools/zip/extraction.h"

#include <optional>

#include "system/jukebox_link.h"
#include "tools/zip/temporary_file.h"
#include "tools/zip/tool_error.h"
#include "tools/zip/working_directory.h"

void ExtractMember(const Archive& archive, const Member& member, PosixFileSystem& files,
                   std::uint64_t max_size)
{
    if (!IsPlainFileName(member.alias)) {
        throw ToolError("a member has no name that can be given to a file");
    }
    if (NameTaken(files, member.alias)) throw ExistingFileError(member.alias);
    const int directory_fd = files.RootFd();
    // Made at the first byte, so that a member refused before reading leaves no trace at all.
    std::optional<TemporaryFile> file;
    archive.Read(member, max_size, [&](const std::uint8_t* bytes, std::size_t count) {
        if (!file) file.emplace(directory_fd, member.alias);
        file->Write(bytes, count);
    });
    if (!file) file.emplace(directory_fd, member.alias);
    // A song for a jukebox that is gone would be left behind with nobody to erase it.
    if (JukeboxLink::JukeboxGone()) throw ToolError("the jukebox that asked for it is gone");
    // The jukebox, when it started us, is told of the very file it may later erase.
    [[maybe_unused]] const UniqueFd created = file->Commit(member.modified);
}
