// host/run_record.cpp: one small text file per run, "run-PID.record", rewritten in place on
// every change and read only up to a closing line that matches the bytes before it. A run is
// alive while a process of its id runs with the same start time, since the same boot.
#include "host/run_record.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "system/directories.h"
#include "system/host_files.h"
#include "system/processes.h"

namespace {

// Earlier builds' records (1: unsealed; 2: files known by device, inode, size and time alone)
// are never trusted: they are removed once their runs are gone.
constexpr std::string_view FirstLine = "JUKEBOX RUN RECORD 3";
constexpr std::string_view ClosingWord = "end ";
constexpr std::string_view EndedLine = "ended";
constexpr std::string_view RecordPrefix = "run-";
constexpr std::string_view RecordSuffix = ".record";
constexpr std::size_t LargestRecord = 64 * 1024;

std::string ReadSmallFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::string text;
    std::getline(stream, text, '\0');
    return text;
}

// The process's start time in clock ticks since boot (field 22 of /proc/PID/stat); none when
// there is no such process.
std::optional<std::string> StartTime(long pid)
{
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22; ++index)
        if (!(fields >> field)) return std::nullopt;
    return field;
}

std::string BootId()
{
    std::string id = ReadSmallFile("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id.empty() ? std::string("unknown") : id;
}

std::optional<FileIdentity> WorkingDirectory()
{
    const auto status = StatusAt(HereFd, ".", Links::Followed);
    if (!status) return std::nullopt;
    return status->identity;
}

bool PlainPath(std::string_view path)
{
    return !path.empty() && path.front() == '/' &&
           path.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

bool SameDirectory(const std::string& path, FileIdentity identity)
{
    const auto status = StatusAt(HereFd, path, Links::Followed);
    return status && status->kind == EntryKind::Directory && status->identity == identity;
}

bool PlainName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\n' || c == '\r' || c == '\0') return false;
    return true;
}

// FNV-1a, 64 bits. The closing line only has to tell a record cut short, or mixed with the
// tail of an earlier text, from a whole one: nobody but the user can write in the state
// directory, so no stronger check is called for. Any one byte changed changes the hash.
std::uint64_t Fnv1a64(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const unsigned char byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3;
    return hash;
}

std::string ClosingLine(std::string_view lines)
{
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, Fnv1a64(lines));
    return std::string(ClosingWord) + std::to_string(lines.size()) + " " + hash + "\n";
}

// The lines before the first closing line, when that line matches them; whatever follows it (the
// tail of a longer earlier text, after a kill before the cut) is not the record's.
std::optional<std::string_view> ProvenLines(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return std::nullopt;
        if (text.substr(at).starts_with(ClosingWord)) {
            const std::string_view lines = text.substr(0, at);
            if (text.substr(at, end + 1 - at) != ClosingLine(lines)) return std::nullopt;
            return lines;
        }
        at = end + 1;
    }
    return std::nullopt;
}

struct ReadRecord {
    bool ended = false; // the run ended, with these files still there
    long pid = 0;
    std::string start_time;
    std::string boot_id;
    FileIdentity directory;
    std::string directory_path; // where it was, to tell a directory that is gone since
    struct File {
        std::string name;
        FileIdentity identity;
        std::optional<std::int64_t> born;    // none where the host keeps no birth time
        std::optional<std::int64_t> changed; // none while it may still have been written
    };
    std::vector<File> files;
    struct Temporary {
        std::string name;
        std::int64_t since = 0;
    };
    std::vector<Temporary> temporaries;
};

// "-" for none.
std::string TimeText(const std::optional<std::int64_t>& time)
{
    return time ? std::to_string(*time) : std::string("-");
}

bool ReadTime(std::istream& words, std::optional<std::int64_t>& time)
{
    std::string text;
    if (!(words >> text)) return false;
    if (text == "-") return true;
    std::istringstream number(text);
    std::int64_t value = 0;
    if (!(number >> value) || !number.eof()) return false;
    time = value;
    return true;
}

// The whole record, or none when it is not proven whole or any line of it does not read as it
// should.
std::optional<ReadRecord> ParseRecord(std::string_view text)
{
    if (text.size() > LargestRecord || !text.starts_with(std::string(FirstLine) + "\n"))
        return std::nullopt;
    const auto sealed = ProvenLines(text);
    if (!sealed) return std::nullopt;
    const std::string_view proven = *sealed;
    if (proven.empty() || proven.back() != '\n') return std::nullopt;
    std::istringstream lines{std::string(proven)};
    std::string line;
    std::getline(lines, line); // the first line, known already
    ReadRecord record;
    bool have_process = false, have_directory = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "process") {
            if (!(words >> record.pid >> record.start_time >> record.boot_id) || record.pid <= 0)
                return std::nullopt;
            have_process = true;
        } else if (kind == "directory") {
            if (!(words >> record.directory.device >> record.directory.inode)) return std::nullopt;
            words.get(); // the blank before the path
            std::getline(words, record.directory_path);
            if (record.directory_path.empty() || record.directory_path.front() != '/')
                return std::nullopt;
            have_directory = true;
        } else if (kind == "expect") {
            // Named before it was made: nothing is known of it to prove it unchanged.
        } else if (kind == "file") {
            ReadRecord::File file;
            if (!(words >> file.identity.device >> file.identity.inode) ||
                !ReadTime(words, file.born) || !ReadTime(words, file.changed))
                return std::nullopt;
            words.get(); // the blank before the name
            std::getline(words, file.name);
            if (!PlainName(file.name)) return std::nullopt;
            record.files.push_back(std::move(file));
        } else if (kind == "temporary") {
            ReadRecord::Temporary temporary;
            if (!(words >> temporary.since)) return std::nullopt;
            words.get(); // the blank before the name
            std::getline(words, temporary.name);
            if (!PlainName(temporary.name)) return std::nullopt;
            record.temporaries.push_back(std::move(temporary));
        } else if (kind == EndedLine) {
            record.ended = true;
        } else {
            return std::nullopt;
        }
    }
    if (!have_process || !have_directory) return std::nullopt;
    return record;
}

bool StillAlive(const ReadRecord& record)
{
    if (record.boot_id != BootId()) return false;
    const auto start = StartTime(record.pid);
    return start && *start == record.start_time;
}

// Whether the name leads to the very file the record holds, and only to it: a regular file of
// one link, not reached through a symbolic link, with the same device and inode, and the same
// birth (an inode number freed by the run's own erase comes back for new files: a birth time
// never does) or, where the host keeps no birth time, the same last change once nothing wrote it
// any more. Without either, nothing proves it is the same file, and it stays.
bool StillTheRunsOwn(FileSystem& files, const std::string& name, const FileIdentity& identity,
                     const std::optional<std::int64_t>& born,
                     const std::optional<std::int64_t>& changed)
{
    if (!born && !changed) return false;
    const auto status = files.StatusOf(name);
    if (!status || status->kind != EntryKind::RegularFile || status->links != 1 ||
        status->identity != identity) {
        return false;
    }
    if (born) return status->born_nanoseconds == born;
    return status->changed_nanoseconds == *changed;
}

bool StillTheRunsOwn(FileSystem& files, const ReadRecord::File& file)
{
    return StillTheRunsOwn(files, file.name, file.identity, file.born, file.changed);
}

// The process a record is named for, by which a record that cannot be read is judged: while a
// process of that number runs (ours or another user's), the record may be on its way.
bool ProcessOfNameRuns(std::string_view record_name)
{
    const std::string_view digits = record_name.substr(
        RecordPrefix.size(), record_name.size() - RecordPrefix.size() - RecordSuffix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return true;
    const long pid = std::strtol(std::string(digits).c_str(), nullptr, 10);
    return pid <= 0 || ProcessExists(pid);
}

} // namespace

std::optional<std::string> RunRecord::StateDirectory()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/jukebox";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/jukebox";
    return std::nullopt;
}

RunRecord::RunRecord(std::optional<std::string> state_directory, FileSystem& work_area)
    : work_area_(work_area)
{
    const auto here = WorkingDirectory();
    const long pid = ProcessId();
    const auto start = StartTime(pid);
    std::error_code unknown;
    const std::string path = std::filesystem::current_path(unknown).string();
    if (!state_directory || !here || !start || unknown || !PlainPath(path)) return;
    directory_fd_ = OpenStateDirectory(*state_directory, made_directories_);
    if (!On()) return;
    record_name_ = std::string(RecordPrefix) + std::to_string(pid) + std::string(RecordSuffix);
    header_ = std::string(FirstLine) + "\nprocess " + std::to_string(pid) + " " + *start + " " +
              BootId() + "\ndirectory " + std::to_string(here->device) + " " +
              std::to_string(here->inode) + " " + path + "\n";
    Write();
}

// A run that ends with a file of its own still there as it made it (an erase that failed after
// the reset) keeps its record of that file, so that the next run can remove it. Every other
// file is forgotten: one the user gave a second name, or renamed, is the user's now.
RunRecord::~RunRecord()
{
    if (!On()) return;
    std::vector<Entry> kept;
    for (Entry& entry : entries_) {
        if (!entry.status) continue;
        ReadRecord::File file{
            entry.name, entry.status->identity, entry.status->born_nanoseconds, {}};
        if (!entry.still_written) file.changed = entry.status->changed_nanoseconds;
        if (StillTheRunsOwn(work_area_, file)) kept.push_back(std::move(entry));
    }
    entries_ = std::move(kept);
    if (!entries_.empty()) {
        Write(true);
        return;
    }
    if (RemoveAt(directory_fd_.Get(), record_name_) != 0) return;
    // The state directory and those above it that this run made go again when they are empty:
    // a run that ends well leaves nothing of its own. Records of other runs keep them.
    directory_fd_.Reset();
    RemoveMadeDirectories(made_directories_);
}

void RunRecord::Expecting(std::string_view name)
{
    if (!On() || !PlainName(name)) return;
    entries_.push_back({std::string(name), std::nullopt});
    Write();
}

void RunRecord::Created(std::string_view name, const FileStatus& status, bool still_written)
{
    if (!On() || !PlainName(name)) return;
    std::erase_if(entries_, [&](const Entry& entry) { return entry.name == name; });
    entries_.push_back({std::string(name), status, still_written});
    Write();
}

void RunRecord::ExpectingTemporary(std::string_view name)
{
    if (!On() || !PlainName(name)) return;
    entries_.push_back({std::string(name), std::nullopt, false, TemporarySince()});
    Write();
}

void RunRecord::TemporaryGone(std::string_view name)
{
    if (!On()) return;
    std::erase_if(entries_, [&](const Entry& entry) {
        return entry.temporary_since.has_value() && entry.name == name;
    });
    Write();
}

void RunRecord::Gone(std::string_view name)
{
    if (!On()) return;
    std::erase_if(entries_, [&](const Entry& entry) { return entry.name == name; });
    Write();
}

std::string RunRecord::Sealed(std::string lines)
{
    lines += ClosingLine(lines);
    return lines;
}

void RunRecord::Write(bool ended)
{
    std::string text = header_;
    for (const Entry& entry : entries_) {
        if (entry.temporary_since) {
            text += "temporary " + std::to_string(*entry.temporary_since) + " " + entry.name + "\n";
            continue;
        }
        if (!entry.status) {
            text += "expect " + entry.name + "\n";
            continue;
        }
        const FileStatus& status = *entry.status;
        const std::optional<std::int64_t> changed =
            entry.still_written ? std::nullopt
                                : std::optional<std::int64_t>(status.changed_nanoseconds);
        text += "file " + std::to_string(status.identity.device) + " " +
                std::to_string(status.identity.inode) + " " + TimeText(status.born_nanoseconds) +
                " " + TimeText(changed) + " " + entry.name + "\n";
    }
    if (ended) text += std::string(EndedLine) + "\n";
    text = Sealed(std::move(text));
    // In place, the file kept open: on some file systems (ext4) a rename over the record, or a
    // cut to length zero, makes the kernel push the new text out to the disk before it goes on.
    // The first text goes into an unnamed file that then takes the record's name, so that no
    // record is ever found half written by its first write: whole, or not there at all.
    if (!record_fd_.IsOpen()) {
        UniqueFd unnamed = MakeUnnamedFileAt(directory_fd_.Get(), 0600);
        if (unnamed.IsOpen() && WriteInPlace(unnamed.Get(), text) &&
            NameUnnamedFileAt(unnamed.Get(), directory_fd_.Get(), record_name_) == 0) {
            record_fd_ = std::move(unnamed);
            return;
        }
        record_fd_ = OpenForRewritingAt(directory_fd_.Get(), record_name_);
        if (!record_fd_.IsOpen()) return;
    }
    // The cut of what is left of a longer earlier text comes only after the whole new text. A
    // kill before the cut, or a cut refused, leaves the new text whole with that tail behind its
    // closing line, where the reader ignores it; so a refusal changes nothing that matters. A
    // write refused leaves an earlier text or a mix: both fail safe, as below.
    [[maybe_unused]] const bool whole = WriteInPlace(record_fd_.Get(), text);
    // No fsync: after a power cut the record may hold an earlier text, a mix of texts, or
    // nothing. A mix or a cut text has no closing line that matches what precedes it, and is
    // never trusted; an earlier whole text names only files that were the run's, each removed
    // only while its identity still matches. So skipping the wait for
    // the disk fails safe: at worst a later run leaves a file of ours in place.
}

std::vector<Leftover> RunRecord::RemoveLeftovers()
{
    std::vector<Leftover> removed;
    if (!On()) return removed;
    const auto here = WorkingDirectory();
    std::vector<std::string> records;
    const int unread = ReadNamesAt(directory_fd_.Get(), ".", [&](std::string_view name) {
        if (name.starts_with(RecordPrefix) && name.ends_with(RecordSuffix) && name != record_name_)
            records.emplace_back(name);
    });
    if (unread != 0 && records.empty()) return removed;

    for (const std::string& name : records) {
        // Anything but a regular file is passed over without waiting (a named pipe would stop
        // the start before anything is drawn).
        const auto text = ReadSmallFileAt(directory_fd_.Get(), name, LargestRecord);
        if (!text) continue;
        const auto record = ParseRecord(*text);
        if (!record) {
            // Never trusted: once nobody can be writing it, it serves nobody.
            if (!ProcessOfNameRuns(name)) {
                [[maybe_unused]] const int gone = RemoveAt(directory_fd_.Get(), name);
            }
            continue;
        }
        if (StillAlive(*record)) continue;
        if (!here || record->directory != *here) {
            // A dead run's record whose directory is gone, or is another one now, serves nobody.
            if (!SameDirectory(record->directory_path, record->directory)) {
                [[maybe_unused]] const int gone = RemoveAt(directory_fd_.Get(), name);
            }
            continue;
        }
        for (const ReadRecord::File& file : record->files) {
            if (StillTheRunsOwn(work_area_, file) && work_area_.Remove(file.name) == 0)
                removed.push_back({file.name, record->ended});
        }
        // A hidden name announced before its file was made: a file born under it since.
        for (const ReadRecord::Temporary& temporary : record->temporaries) {
            if (BornUnderItSince(work_area_, temporary.name, temporary.since) &&
                work_area_.Remove(temporary.name) == 0) {
                removed.push_back({temporary.name, record->ended});
            }
        }
        // Nothing of it is left as it was: the record has served.
        bool any_left = false;
        for (const ReadRecord::File& file : record->files)
            any_left = any_left || StillTheRunsOwn(work_area_, file);
        for (const ReadRecord::Temporary& temporary : record->temporaries)
            any_left = any_left || BornUnderItSince(work_area_, temporary.name, temporary.since);
        if (!any_left) {
            [[maybe_unused]] const int served = RemoveAt(directory_fd_.Get(), name);
        }
    }
    return removed;
}
