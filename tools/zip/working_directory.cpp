// tools/zip/working_directory.cpp: the names of the working directory and the archive lookup.
#include "tools/zip/working_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tools/zip/printable_text.h"
#include "tools/zip/tool_error.h"

namespace {

constexpr std::string_view ArchiveExtension = ".ZIP";

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

bool EndsWithArchiveExtension(std::string_view name)
{
    return name.size() >= ArchiveExtension.size() &&
           SameNameIgnoringCase(name.substr(name.size() - ArchiveExtension.size()),
                                ArchiveExtension);
}

struct Opened {
    UniqueFd file;
    std::string problem; // why it is not open
};

// The file opened for reading when it is a regular file, perhaps through a link (reading
// follows links; writing never does). A FIFO is opened without waiting, and refused.
Opened OpenRegularFile(int directory_fd, const std::string& path)
{
    UniqueFd file(openat(directory_fd, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.IsOpen()) {
        const int failure = errno;
        return {UniqueFd(), std::string("cannot open the archive: ") + std::strerror(failure)};
    }
    struct stat status {};
    if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {UniqueFd(), "the archive is not a regular file"};
    }
    return {std::move(file), {}};
}

} // namespace

std::vector<ShortName> DirectoryNames(int directory_fd)
{
    const int listing_fd = openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) {
        const int failure = errno;
        throw ToolError(std::string("cannot read the directory: ") + std::strerror(failure));
    }
    std::unique_ptr<DIR, DirectoryCloser> directory(fdopendir(listing_fd));
    if (!directory) {
        const int failure = errno;
        close(listing_fd);
        throw ToolError(std::string("cannot read the directory: ") + std::strerror(failure));
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    return AssignAliases(names);
}

ArchiveFile OpenArchiveFile(int directory_fd, std::string_view name)
{
    std::vector<std::string> candidates;
    if (!EndsWithArchiveExtension(name)) candidates.push_back(std::string(name) + ".ZIP");
    candidates.emplace_back(name);

    if (name.find('/') != std::string_view::npos) {
        for (const auto& path : candidates) {
            struct stat status {};
            if (fstatat(directory_fd, path.c_str(), &status, 0) != 0) continue;
            Opened opened = OpenRegularFile(directory_fd, path);
            if (!opened.file.IsOpen()) throw ToolError(opened.problem);
            return {std::move(opened.file), Printable(path)};
        }
        throw ToolError("there is no such archive");
    }

    const std::vector<ShortName> entries = DirectoryNames(directory_fd);
    for (const auto& candidate : candidates) {
        const auto found = FindName(entries, candidate);
        if (!found) continue;
        const ShortName& entry = entries[*found];
        Opened opened = OpenRegularFile(directory_fd, entry.real_name);
        if (!opened.file.IsOpen()) throw ToolError(opened.problem);
        return {std::move(opened.file), entry.alias};
    }
    throw ToolError("there is no such archive");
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
