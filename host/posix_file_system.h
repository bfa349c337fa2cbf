// host/posix_file_system.h: the file-system seam over the real host, relative to one directory.
#pragma once

#include <string>

#include "host/file_system.h"

class PosixFileSystem final : public FileSystem {
public:
    // Relative paths are taken from root (the working directory unless told otherwise); the
    // directory is opened once, so a later change of the working directory does not move it.
    explicit PosixFileSystem(const std::string& root = ".");
    ~PosixFileSystem() override;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

    OpenResult Open(std::string_view path, OpenMode mode) override;
    int Create(std::string_view path) override;
    int Remove(std::string_view path) override;
    ListResult List(std::string_view directory) override;
    std::optional<FileStatus> StatusOf(std::string_view path) override;

    // An open descriptor (received from another program) as an open file; it closes it.
    static std::unique_ptr<OpenFile> Adopt(int fd);

private:
    int root_fd_ = -1; // the directory relative paths start from; -1 when it could not be opened
    int root_error_ = 0;
};
