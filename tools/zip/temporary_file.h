// tools/zip/temporary_file.h: the file a member is written to before it takes its name: a file
// without a name where the file system makes one (nothing is left of it, however pkunzip ends),
// else a hidden one. It is gone unless Commit() gave it its name, also when pkunzip is ended by
// SIGTERM, SIGHUP or SIGINT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "system/unique_fd.h"

// Installs the handlers that remove the temporary file being written on SIGTERM, SIGHUP and
// SIGINT, then end the program by the same signal. Call once, before the first TemporaryFile.
void InstallTemporaryFileCleanup();

class TemporaryFile {
public:
    // Creates a new, empty regular file in the directory, unnamed or of a fresh hidden name
    // (O_EXCL, O_NOFOLLOW), mode 0644 less the umask, to become final_name; throws ToolError
    // when it cannot. One at a time.
    // hidden_only (for the tests): as on a file system without unnamed files.
    TemporaryFile(int directory_fd, std::string_view final_name, bool hidden_only = false);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void Write(const std::uint8_t* bytes, std::size_t count);

    // Gives the file its modification time, reports it to the jukebox that started us (when one
    // did) and waits for its note, then gives it its final name, never replacing an entry of
    // that name (ToolError, and the file is removed). Returns the file, still open for reading.
    UniqueFd Commit(std::time_t modified);

    // The hidden name; empty for an unnamed file.
    const std::string& Name() const { return name_; }

private:
    int directory_fd_;
    std::string final_name_;
    std::string name_;
    UniqueFd file_;
    bool committed_ = false;
};
