// system/posix_file_system.h: the file-system seam over the real host, relative to one directory.
#pragma once

#include <string>

#include "system/file_system.h"
#include "system/host_files.h"
#include "system/unique_fd.h"

class PosixFileSystem final : public FileSystem {
public:
    // Relative paths are taken from root (the working directory unless told otherwise); the
    // directory is opened once, so a later change of the working directory does not move it.
    explicit PosixFileSystem(const std::string& root = ".");

    [[nodiscard]] OpenResult Open(std::string_view path, OpenMode mode) override;
    [[nodiscard]] int Create(std::string_view path) override;
    [[nodiscard]] int
    CreateKnown(std::string_view path,
                const std::function<void(const FileStatus&)>& before_named) override;
    [[nodiscard]] int Remove(std::string_view path) override;
    [[nodiscard]] ListResult List(std::string_view directory) override;
    [[nodiscard]] int ReadNames(std::string_view directory, const NameTaker& take) override;
    [[nodiscard]] std::size_t EntriesEstimate(std::string_view directory) override;
    [[nodiscard]] StatusResult EntryStatus(std::string_view path) override;
    [[nodiscard]] std::optional<FileStatus> StatusOf(std::string_view path) override;

    // An open descriptor (received from another program) as an open file; it closes it.
    [[nodiscard]] static std::unique_ptr<OpenFile> Adopt(int fd);

    // What Open opens, as a descriptor: for a caller that hands the file to a library reading
    // by descriptor (pkunzip's archive), so that it opens files exactly as every program does.
    [[nodiscard]] OpenedFd OpenDescriptor(std::string_view path, OpenMode mode);
    // The directory relative paths start from, for work beside the seam relative to the same
    // directory (pkunzip's temporary files); -1 when it could not be opened, RootError says why.
    int RootFd() const { return root_.Get(); }
    int RootError() const { return root_error_; }

private:
    UniqueFd root_; // the directory relative paths start from; closed when it could not be opened
    int root_error_ = 0;
};
