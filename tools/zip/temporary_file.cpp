// tools/zip/temporary_file.cpp: the temporary file of an extraction, and its removal on a signal.
#include "tools/zip/temporary_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/host_files.h"
#include "system/jukebox_link.h"
#include "system/pending_file.h"
#include "system/processes.h"
#include "tools/zip/tool_error.h"

namespace {

constexpr int CreateAttempts = 64;
constexpr unsigned CreateMode = 0644; // less the umask; never a set-uid or executable bit

std::string FreshName()
{
    std::uint64_t random = 0;
    if (const auto bits = RandomBits()) {
        random = *bits;
    } else {
        static std::uint64_t counter = 0;
        random = (static_cast<std::uint64_t>(ProcessId()) << 32) ^
                 static_cast<std::uint64_t>(std::time(nullptr)) ^ ++counter * 0x9e3779b97f4a7c15ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, ".pkunzip-%012llx",
                  static_cast<unsigned long long>(random & 0xffffffffffffull));
    return name;
}

} // namespace

void InstallTemporaryFileCleanup()
{
    InstallPendingFileRemoval();
}

TemporaryFile::TemporaryFile(int directory_fd, std::string_view final_name, bool hidden_only)
    : directory_fd_(directory_fd), final_name_(final_name)
{
    // Unnamed, where the file system makes such files and the host can name them later: a kill
    // at any moment before Commit leaves nothing at all.
    if (!hidden_only && UnnamedFilesCanBeNamed()) {
        file_ = MakeUnnamedFileAt(directory_fd_, CreateMode);
        if (file_.IsOpen()) return;
    }
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        std::string name = FreshName();
        // The jukebox, when it started us, takes note of the name before the file is made.
        if (!JukeboxLink::AnnounceTemporaryName(name))
            throw ToolError("the jukebox that asked for " + final_name_ + " is gone");
        const PendingFileSignalsHeld held;
        UniqueFd created = CreateNewFileAt(directory_fd_, name, CreateMode);
        if (!created.IsOpen()) {
            const int failure = errno;
            if (failure == EEXIST) continue;
            throw ToolError("cannot create a file for " + final_name_ +
                            " here: " + std::strerror(failure));
        }
        file_ = std::move(created);
        name_ = std::move(name);
        SetPendingFile(directory_fd_, name_);
        return;
    }
    throw ToolError("cannot find a free temporary name for " + final_name_);
}

TemporaryFile::~TemporaryFile()
{
    if (committed_ || name_.empty()) return; // an unnamed file goes with its descriptor
    const PendingFileSignalsHeld held;
    [[maybe_unused]] const int removed = RemoveAt(directory_fd_, name_);
    ClearPendingFile();
}

void TemporaryFile::Write(const std::uint8_t* bytes, std::size_t count)
{
    const Transfer written = WriteAll(file_.Get(), bytes, count);
    if (written.done < count) {
        const int failure = written.error != 0 ? written.error : ENOSPC;
        throw ToolError("cannot write " + final_name_ + ": " + std::strerror(failure));
    }
}

UniqueFd TemporaryFile::Commit(std::time_t modified)
{
    // A date the file system refuses is no reason to fail.
    [[maybe_unused]] const int dated = SetFileTime(file_.Get(), modified);
    // The jukebox, when it started us, takes note of the very file before it has its name.
    if (!JukeboxLink::ReportCreatedFile(file_.Get(), final_name_))
        throw ToolError("the jukebox that asked for " + final_name_ + " is gone");
    if (name_.empty()) {
        const int failure = NameUnnamedFileAt(file_.Get(), directory_fd_, final_name_);
        if (failure == EEXIST) throw ExistingFileError(final_name_);
        if (failure != 0) {
            throw ToolError("cannot name the file " + final_name_ + ": " + std::strerror(failure));
        }
        committed_ = true;
        return std::move(file_);
    }
    // Opened for reading before the name is given, so that it is surely this very file.
    UniqueFd kept = OpenForReadingAt(directory_fd_, name_);
    if (const int failure = file_.Close()) {
        throw ToolError("cannot write " + final_name_ + ": " + std::strerror(failure));
    }

    const PendingFileSignalsHeld held;
    if (const int failure = MoveWithoutReplacingAt(directory_fd_, name_, final_name_)) {
        if (failure == EEXIST) throw ExistingFileError(final_name_);
        throw ToolError("cannot name the file " + final_name_ + ": " + std::strerror(failure));
    }
    committed_ = true;
    ClearPendingFile();
    return kept;
}
