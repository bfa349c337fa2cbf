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

constexpr std::string_view FirstLine = "JUKEBOX RUN RECORD 2";
// Written whole beside the record and renamed over it, by earlier builds; never sealed.
constexpr std::string_view UnsealedFirstLine = "JUKEBOX RUN RECORD 1";
constexpr std::string_view ClosingWord = "end ";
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
    long pid = 0;
    std::string start_time;
    std::string boot_id;
    FileIdentity directory;
    std::string directory_path; // where it was, to tell a directory that is gone since
    struct File {
        std::string name;
        FileStatus status;
    };
    std::vector<File> files;
};

// The whole record, or none when it is not proven whole or any line of it does not read as it
// should.
std::optional<ReadRecord> ParseRecord(std::string_view text)
{
    if (text.size() > LargestRecord) return std::nullopt;
    std::string_view proven;
    if (text.starts_with(std::string(FirstLine) + "\n")) {
        const auto lines = ProvenLines(text);
        if (!lines) return std::nullopt;
        proven = *lines;
    } else if (text.starts_with(std::string(UnsealedFirstLine) + "\n")) {
        proven = text; // only ever renamed into place whole
    } else {
        return std::nullopt;
    }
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
            if (!(words >> file.status.identity.device >> file.status.identity.inode >>
                  file.status.size >> file.status.modified_nanoseconds))
                return std::nullopt;
            words.get(); // the blank before the name
            std::getline(words, file.name);
            if (!PlainName(file.name)) return std::nullopt;
            record.files.push_back(std::move(file));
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

bool Unchanged(const ReadRecord::File& file)
{
    const auto status = StatusAt(HereFd, file.name);
    return status && status->kind == EntryKind::RegularFile &&
           status->identity == file.status.identity && status->size == file.status.size &&
           status->modified_nanoseconds == file.status.modified_nanoseconds;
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

RunRecord::RunRecord(std::optional<std::string> state_directory)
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

// A run that ends with files of its own still there (an erase that failed after the reset)
// keeps its record, so that the next run can remove them.
RunRecord::~RunRecord()
{
    if (!On()) return;
    const bool files_left = std::any_of(entries_.begin(), entries_.end(), [](const Entry& entry) {
        return entry.status.has_value();
    });
    if (files_left) return;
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

void RunRecord::Created(std::string_view name, const FileStatus& status)
{
    if (!On() || !PlainName(name)) return;
    std::erase_if(entries_, [&](const Entry& entry) { return entry.name == name; });
    entries_.push_back({std::string(name), status});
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

void RunRecord::Write()
{
    std::string text = header_;
    for (const Entry& entry : entries_) {
        if (!entry.status) {
            text += "expect " + entry.name + "\n";
            continue;
        }
        const FileStatus& status = *entry.status;
        text += "file " + std::to_string(status.identity.device) + " " +
                std::to_string(status.identity.inode) + " " + std::to_string(status.size) + " " +
                std::to_string(status.modified_nanoseconds) + " " + entry.name + "\n";
    }
    text = Sealed(std::move(text));
    // In place, the file kept open: on some file systems (ext4) a rename over the record, or a
    // cut to length zero, makes the kernel push the new text out to the disk before it goes on.
    if (!record_fd_.IsOpen()) {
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
    // only while its identity, size and modification time still match. So skipping the wait for
    // the disk fails safe: at worst a later run leaves a file of ours in place.
}

std::vector<std::string> RunRecord::RemoveLeftovers()
{
    std::vector<std::string> removed;
    if (!On()) return removed;
    const auto here = WorkingDirectory();
    std::vector<std::string> records;
    const int unread = ReadNamesAt(directory_fd_.Get(), ".", [&](std::string_view name) {
        if (name.starts_with(RecordPrefix) && name.ends_with(RecordSuffix) && name != record_name_)
            records.emplace_back(name);
    });
    if (unread != 0 && records.empty()) return removed;

    for (const std::string& name : records) {
        const auto text = ReadSmallFileAt(directory_fd_.Get(), name, LargestRecord);
        if (!text) continue;
        const auto record = ParseRecord(*text);
        if (!record || StillAlive(*record)) continue;
        if (!here || record->directory != *here) {
            // A dead run's record whose directory is gone, or is another one now, serves nobody.
            if (!SameDirectory(record->directory_path, record->directory)) {
                [[maybe_unused]] const int gone = RemoveAt(directory_fd_.Get(), name);
            }
            continue;
        }
        for (const ReadRecord::File& file : record->files) {
            if (Unchanged(file) && RemoveAt(HereFd, file.name) == 0) removed.push_back(file.name);
        }
        // Nothing of it is left unchanged: the record has served.
        bool any_left = false;
        for (const ReadRecord::File& file : record->files)
            any_left = any_left || Unchanged(file);
        if (!any_left) {
            [[maybe_unused]] const int served = RemoveAt(directory_fd_.Get(), name);
        }
    }
    return removed;
}
