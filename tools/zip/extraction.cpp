// tools/zip/extraction.cpp: a member written into a directory, all or nothing.
#include "tools/zip/extraction.h"

#include "tools/zip/temporary_file.h"
#include "tools/zip/tool_error.h"
#include "tools/zip/working_directory.h"

void ExtractMember(const Archive& archive, const Member& member, int directory_fd,
                   std::uint64_t max_size)
{
    if (!IsPlainFileName(member.alias)) {
        throw ToolError("a member has no name that can be given to a file");
    }
    archive.CheckReadable(member, max_size);
    if (FindName(DirectoryNames(directory_fd), member.alias)) {
        throw ToolError(member.alias + " already exists and is left as it is");
    }
    TemporaryFile file(directory_fd, member.alias);
    archive.Read(member, max_size, [&file](const std::uint8_t* bytes, std::size_t count) {
        file.Write(bytes, count);
    });
    file.Commit(member.modified);
}
