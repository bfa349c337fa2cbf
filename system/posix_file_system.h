// system/posix_file_system.h: the file-system seam over the real host, relative to one directory.
#pragma once

#include <string>

#include "system/file_system.h"
#include "system/unique_fd.h"

class PosixFileSystem final : public FileSystem {
public:
    // Relative paths are taken from root (the working directory unless told otherwise); the
    // directory is opened once, so a later change of the working directory does not move it.
    explicit PosixFileSystem(const std::string& root = ".");

    OpenResult Open(std::string_view path, OpenMode mode) override;
    int Create(std::string_view path) override;
    int Remove(std::string_view path) override;
    ListResult List(std::string_view directory) override;

private:
    UniqueFd root_; // the directory relative paths start from; closed when it could not be opened
    int root_error_ = 0;
};
