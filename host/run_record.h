// host/run_record.h: the record of a run in progress, kept outside the music directory (in
// $XDG_STATE_HOME/jukebox/, else ~/.local/state/jukebox/, a directory of mode 0700): the run's
// process, the directory it works in, and its work files: each file's name before it is created,
// its identity, size and modification time after. Every change rewrites the record in place,
// ending in a closing line that proves the text before it whole. A later run uses the records of
// runs that are no longer alive to remove what they left behind, and only what is unchanged since.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/work_files.h"
#include "system/directories.h"
#include "system/unique_fd.h"

class RunRecord final : public WorkFileJournal {
public:
    // The state directory from the environment; none without HOME and XDG_STATE_HOME.
    static std::optional<std::string> StateDirectory();

    // Opens (making it when missing) the state directory and starts this run's record for the
    // working directory. Without a usable state directory the record is off and does nothing.
    explicit RunRecord(std::optional<std::string> state_directory);
    ~RunRecord() override; // removed, unless files of the run are still there
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    bool On() const { return directory_fd_.IsOpen(); }

    void Expecting(std::string_view name) override;
    void Created(std::string_view name, const FileStatus& status) override;
    void Gone(std::string_view name) override;

    // Removes from the working directory every file that a record of a run no longer alive, in
    // this same directory, holds as that run's own, when it is unchanged since (the same
    // identity, size and modification time, still a regular file); returns their names. A
    // record that cannot be read whole is ignored, never trusted; one that holds nothing
    // unchanged any more is removed.
    std::vector<std::string> RemoveLeftovers() override;

    // The lines of a record followed by its closing line: "end", the number of bytes before that
    // line and their FNV-1a 64 hash in 16 hexadecimal digits.
    static std::string Sealed(std::string lines);

private:
    struct Entry {
        std::string name;
        std::optional<FileStatus> status; // none until the file was created
    };
    void Write();

    UniqueFd directory_fd_;
    std::vector<MadeDirectory> made_directories_; // by OpenStateDirectory, for the end
    std::string record_name_;
    UniqueFd record_fd_; // from the first write on, until the record is removed
    std::string header_; // the run's own lines
    std::vector<Entry> entries_;
};
