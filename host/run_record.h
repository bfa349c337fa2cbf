// host/run_record.h: the record of a run in progress, kept outside the music directory (in
// $XDG_STATE_HOME/jukebox/, else ~/.local/state/jukebox/, a directory of mode 0700): the run's
// process, the directory it works in, and its work files: each file's name before it is created,
// and its identity (device, inode, birth time where the host keeps one, change time once nothing
// writes it any more) from before the file has its name. Every change rewrites the record in
// place, ending in a closing line that proves the text before it whole. A later run uses the
// records of runs that are no longer alive to remove what they left behind: only a file that is
// provably the very one, with no second name.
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
    // working directory, whose files work_area reaches. Without a usable state directory the
    // record is off and does nothing.
    RunRecord(std::optional<std::string> state_directory, FileSystem& work_area);
    // The normal end: the record is removed, whatever became of the files; only where one is
    // still there as the run's own (an erase failed) does it stay, saying the run ended.
    ~RunRecord() override;
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    bool On() const { return directory_fd_.IsOpen(); }

    void Expecting(std::string_view name) override;
    void Created(std::string_view name, const FileStatus& status, bool still_written) override;
    void Gone(std::string_view name) override;
    void ExpectingTemporary(std::string_view name) override;
    void TemporaryGone(std::string_view name) override;

    // Removes from the working directory every file that a sealed record of a run no longer
    // alive, in this same directory, holds as that run's own, when the name still leads to that
    // very file (a regular file of one link, the same device and inode, the same birth time or,
    // where the host keeps none, the same last change). A record that is not a regular file is
    // passed over unopened; one that cannot be read whole is never trusted, and is removed once
    // no process of its number runs; one that has served is removed.
    std::vector<Leftover> RemoveLeftovers() override;

    // The lines of a record followed by its closing line: "end", the number of bytes before that
    // line and their FNV-1a 64 hash in 16 hexadecimal digits.
    static std::string Sealed(std::string lines);

private:
    struct Entry {
        std::string name;
        std::optional<FileStatus> status; // none until the file was created
        bool still_written = false;
        std::optional<std::int64_t> temporary_since{}; // a hidden name announced, not yet made
    };
    void Write(bool ended = false);

    FileSystem& work_area_;
    UniqueFd directory_fd_;
    std::vector<MadeDirectory> made_directories_; // by OpenStateDirectory, for the end
    std::string record_name_;
    UniqueFd record_fd_; // from the first write on, until the record is removed
    std::string header_; // the run's own lines
    std::vector<Entry> entries_;
};
