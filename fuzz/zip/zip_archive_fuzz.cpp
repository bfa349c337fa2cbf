// fuzz/zip/zip_archive_fuzz.cpp: any bytes as an archive: listed, and every member found by its
// listed alias and extracted into a scratch directory. Aborts when the listing breaks its
// promises to the jukebox, when a listed alias finds another member or none, or when anything
// but plain files of plain names appears, or appears outside the scratch directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/posix_file_system.h"
#include "tools/zip/archive.h"
#include "tools/zip/extraction.h"
#include "tools/zip/listing.h"
#include "tools/zip/tool_error.h"
#include "tools/zip/working_directory.h"

namespace {

constexpr std::uint64_t FuzzMaxMemberSize = 1 << 20;

// /tmp/pkunzip-fuzz-XXXXXX/work: extractions go to work/, and nothing may appear beside it.
struct Scratch {
    Scratch()
    {
        char pattern[] = "/tmp/pkunzip-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        outer = pattern;
        work = outer + "/work";
        if (mkdir(work.c_str(), 0700) != 0) std::abort();
        outer_fd = open(outer.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        work_fd = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (outer_fd < 0 || work_fd < 0) std::abort();
    }
    ~Scratch()
    {
        rmdir(work.c_str());
        rmdir(outer.c_str());
    }
    std::string outer, work;
    int outer_fd = -1, work_fd = -1;
};

std::vector<std::string> Names(int directory_fd)
{
    std::vector<std::string> names;
    DIR* directory = fdopendir(dup(directory_fd));
    if (directory == nullptr) std::abort();
    rewinddir(directory);
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    return names;
}

void CheckListing(const std::string& listing)
{
    std::size_t start = 0;
    std::size_t line_number = 0;
    std::vector<std::string> lines;
    while (start < listing.size()) {
        const std::size_t end = listing.find("\r\n", start);
        if (end == std::string::npos) std::abort(); // every line ends with CR LF
        lines.push_back(listing.substr(start, end - start));
        start = end + 2;
    }
    if (lines.size() < 5) std::abort();
    for (const auto& line : lines) {
        for (const char character : line) {
            if (character < 0x20 || character > 0x7e || character == ',') std::abort();
        }
        const bool member_line = line_number >= 3 && line_number + 2 < lines.size();
        const auto song = line.find(".CMF");
        if (song != std::string::npos) {
            // Only member lines name songs, and there only in the alias after the last blank.
            if (!member_line || song < line.rfind(' ')) std::abort();
        }
        ++line_number;
    }
}

void CheckAndEmptyScratch(const Scratch& scratch)
{
    if (const auto outer = Names(scratch.outer_fd); outer != std::vector<std::string>{"work"}) {
        // Said first, so that a failure seen once on a busy machine names what appeared.
        for (const auto& name : outer)
            std::fprintf(stderr, "beside work/: %s\n", name.c_str());
        std::abort();
    }
    for (const auto& name : Names(scratch.work_fd)) {
        struct stat status {};
        if (fstatat(scratch.work_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) std::abort();
        if (!S_ISREG(status.st_mode) || (status.st_mode & 07000) != 0) std::abort();
        if (!IsPlainFileName(name) || name.front() == '.') std::abort();
        if (unlinkat(scratch.work_fd, name.c_str(), 0) != 0) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Scratch scratch;
    static PosixFileSystem work_files(scratch.work);
    UniqueFd file(memfd_create("fuzz.zip", MFD_CLOEXEC));
    if (!file.IsOpen() || write(file.Get(), data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    try {
        const Archive archive(std::move(file));
        CheckListing(FormatListing(archive, "FUZZ.ZIP"));
        // Each member as the jukebox asks for it, by the alias the listing gave.
        for (const auto& listed : archive.List()) {
            const std::optional<Member> member = archive.Find(listed.alias.View());
            if (!member || member->alias != listed.alias.View()) std::abort();
            try {
                ExtractMember(archive, *member, work_files, FuzzMaxMemberSize);
            } catch (const ToolError&) {
            }
        }
    } catch (const ToolError&) {
    }
    CheckAndEmptyScratch(scratch);
    return 0;
}
