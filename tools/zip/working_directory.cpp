// tools/zip/working_directory.cpp: the names of the working directory and the archive lookup.
#include "tools/zip/working_directory.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/printable_text.h"
#include "common/short_names.h"
#include "tools/zip/tool_error.h"

namespace {

constexpr std::string_view ArchiveExtension = ".ZIP";

bool EndsWithArchiveExtension(std::string_view name)
{
    return name.size() >= ArchiveExtension.size() &&
           SameNameIgnoringCase(name.substr(name.size() - ArchiveExtension.size()),
                                ArchiveExtension);
}

// The archive file when it is a regular file, perhaps through a link (reading follows links;
// writing never does); the seam opens a FIFO without waiting, and refuses it.
UniqueFd RegularFile(OpenedFd opened)
{
    if (opened.not_regular) throw ToolError("the archive is not a regular file");
    if (!opened.fd.IsOpen())
        throw ToolError(std::string("cannot open the archive: ") + std::strerror(opened.error));
    return std::move(opened.fd);
}

// The entry that name answers to, looked up as every program looks names up.
Lookup Found(FileSystem& files, std::string_view name)
{
    Lookup lookup = LookUp(files, name);
    if (lookup.error != 0)
        throw ToolError(std::string("cannot read the directory: ") + std::strerror(lookup.error));
    return lookup;
}

} // namespace

ArchiveFile OpenArchiveFile(PosixFileSystem& files, std::string_view name)
{
    std::vector<std::string> candidates;
    if (!EndsWithArchiveExtension(name)) candidates.push_back(std::string(name) + ".ZIP");
    candidates.emplace_back(name);

    if (name.find('/') != std::string_view::npos) {
        for (const auto& path : candidates) {
            OpenedFd opened = files.OpenDescriptor(path, OpenMode::Read);
            if (opened.error == ENOENT || opened.error == ENOTDIR) continue;
            return {RegularFile(std::move(opened)), Printable(path)};
        }
        throw ToolError("there is no such archive");
    }

    for (const auto& candidate : candidates) {
        const Lookup lookup = Found(files, candidate);
        if (!lookup.entry) continue;
        return {RegularFile(files.OpenDescriptor(lookup.path, OpenMode::Read)), lookup.alias};
    }
    throw ToolError("there is no such archive");
}

bool NameTaken(FileSystem& files, std::string_view name)
{
    return Found(files, name).entry.has_value();
}

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (const char character : name) {
        const auto code = static_cast<unsigned char>(character);
        if (code < 0x20 || code > 0x7e || character == '/') return false;
    }
    return true;
}
