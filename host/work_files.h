// host/work_files.h: the files this run created in the working area, each known by its identity
// and recorded before its name leads to it, then held open until it is erased, so that the
// jukebox erases only what it made itself: never a file that took the same name meanwhile. The
// exit cleanup is told of each of them, by name and identity.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/created_files.h"
#include "system/exit_cleanup.h"
#include "system/file_system.h"

// The time a little before now, in nanoseconds since the epoch, by which a file announced under
// a temporary name is told from one that was there before.
std::int64_t TemporarySince();
// Whether a regular file of one link is under name that was born (or, where the host keeps no
// birth time, last changed) at or after since_nanoseconds.
bool BornUnderItSince(FileSystem& files, std::string_view name, std::int64_t since_nanoseconds);

// A file an earlier run left behind and a later one removed.
struct Leftover {
    std::string name;
    bool run_ended = false; // the run came to its end but could not erase it; else it died
    bool operator==(const Leftover&) const = default;
};

// What a run is about to create and has created, for a record kept outside the working area.
class WorkFileJournal {
public:
    virtual ~WorkFileJournal() = default;
    virtual void Expecting(std::string_view name) = 0;
    // The file is the run's; still_written: a command (or a channel) may go on writing it, so
    // its change time is not yet the last.
    virtual void Created(std::string_view name, const FileStatus& status, bool still_written) = 0;
    virtual void Gone(std::string_view name) = 0;
    // A hidden name a command is about to make a file under: a file born under it from now on
    // is the run's.
    virtual void ExpectingTemporary(std::string_view name) { static_cast<void>(name); }
    // The announced name no longer matters (its command has ended); a file of the run's own
    // under the same name stays recorded.
    virtual void TemporaryGone(std::string_view name) { static_cast<void>(name); }
    // What runs that ended left behind, removed where it is provably theirs.
    virtual std::vector<Leftover> RemoveLeftovers() { return {}; }
};

class WorkFiles {
public:
    // inbox: where the commands' reports arrive (none: commands create nothing the run owns);
    // cleanup: told of every file held, to erase it on a signal.
    WorkFiles(FileSystem& files, ExitCleanup& cleanup, CreatedFileInbox* inbox,
              WorkFileJournal* journal = nullptr);
    ~WorkFiles();
    WorkFiles(const WorkFiles&) = delete;
    WorkFiles& operator=(const WorkFiles&) = delete;

    // At the start: the files earlier runs that died left behind, where provably theirs.
    std::vector<Leftover> RemoveLeftovers()
    {
        return journal_ != nullptr ? journal_->RemoveLeftovers() : std::vector<Leftover>{};
    }
    // Before name may be created, by a command or a channel.
    void Expect(std::string_view name);
    // After a command: every file it reported becomes the run's own.
    void CollectReports();
    // A file the jukebox creates itself: made and recorded before the name leads to it, then
    // held. The errno value of a refusal (EEXIST where anything of that name is there).
    int CreateOwnFile(std::string_view name);
    // A file the jukebox created itself some other way, under name, with the identity of
    // created. It is taken only when name still leads to that very file.
    void Adopt(std::string_view name, const FileStatus& created);

    // The identity of the file that name leads to now, when it is one of the run's own.
    std::optional<FileIdentity> OwnFileUnder(std::string_view name);
    // Tells the record the new size and time of held files that were written since.
    void Refresh();
    // Lets go of every held file that has no name left; the others are kept.
    void Settle();
    // Erases every own file still under its name and lets go of them all.
    void EraseAllNow();

    std::size_t HeldCount() const { return held_.size(); }

private:
    struct Held {
        std::string name; // the real name in the working area
        FileIdentity identity;
        std::unique_ptr<OpenFile> file;
        FileStatus recorded; // as the record last heard of it
    };
    // A report that came while the command ran: recorded before the command may name the file.
    void Announce(std::string_view name, const FileStatus& status);
    // announced: the exit cleanup watches it already (a report that came with it).
    void Take(std::string name, std::unique_ptr<OpenFile> file, bool still_written, bool announced);

    FileSystem& files_;
    ExitCleanup& cleanup_;
    CreatedFileInbox* inbox_;
    WorkFileJournal* journal_;
    std::vector<Held> held_;
    std::vector<std::pair<std::string, FileIdentity>> announced_; // since the last collection
    struct Temporary {
        std::string name;
        std::int64_t since_nanoseconds; // a little before it was announced
    };
    std::vector<Temporary> temporaries_; // since the last collection
};
