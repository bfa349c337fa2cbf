// system/file_system.h: the host's files as the channels, the screen image loader and the
// jukebox's lookups see them. Nothing above this seam includes a POSIX header.
//
// Paths are relative to the working directory (or absolute) and use '/'. A refusal by the host is
// an errno value (0 for none), which CodeForErrno in system/posix_errors.h turns into the code the
// caller raises, so the fake in the tests can refuse with any reason the real host gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_names.h"
#include "system/file_identity.h"

enum class EntryKind { RegularFile, Directory, Other, Missing };

struct DirectoryEntry {
    std::string name;
    EntryKind kind = EntryKind::RegularFile; // what the name leads to (Missing: a dangling link)
    bool symbolic_link = false;              // the entry itself is a symbolic link
    bool operator==(const DirectoryEntry&) const = default;
};

struct FileStatus {
    FileIdentity identity;
    EntryKind kind = EntryKind::RegularFile; // Other for a symbolic link, which is not followed
    std::uint64_t size = 0;
    std::int64_t modified_nanoseconds = 0; // since the epoch
    std::uint64_t links = 0;               // 0 once the file has no name left
    // The last change of the file or its entry (a write, a link, a rename), and its birth where
    // the host keeps one. An inode number can come back for a new file once the old one is
    // gone; a birth time cannot, so together with it the identity is never mistaken.
    std::int64_t changed_nanoseconds = 0;
    std::optional<std::int64_t> born_nanoseconds;
    bool operator==(const FileStatus&) const = default;
};

struct ByteCount {
    std::size_t count = 0; // bytes moved before the refusal, if any
    int error = 0;
};

// One open file. Destroying it closes it if Close was not called, and ignores any refusal.
class OpenFile {
public:
    virtual ~OpenFile() = default;
    // Up to into.size() bytes; a count of 0 without an error is the end of the file.
    [[nodiscard]] virtual ByteCount Read(std::span<char> into) = 0;
    // Writes all bytes unless refused; a count below bytes.size() without an error is a full disk.
    [[nodiscard]] virtual ByteCount Write(std::span<const char> bytes) = 0;
    // Cuts the file at the current position.
    [[nodiscard]] virtual int TruncateHere() = 0;
    [[nodiscard]] virtual int Close() = 0;
    // The open file's own status (none when the host cannot tell, or after Close).
    [[nodiscard]] virtual std::optional<FileStatus> Status() = 0;
};

enum class OpenMode {
    Read,  // reading only; a symbolic link is followed
    Write, // writing only, of an existing ordinary file; never through a symbolic link
};

struct OpenResult {
    std::unique_ptr<OpenFile> file; // null when refused
    int error = 0;
};

struct StatusResult {
    EntryKind kind = EntryKind::Missing; // what the name leads to
    bool symbolic_link = false;          // the entry itself is a symbolic link
    int error = 0;                       // ENOENT when nothing of that name is there
};

// Takes each name of a directory as it is read, and keeps only what it needs.
using NameTaker = std::function<void(std::string_view name)>;

struct ListResult {
    std::vector<DirectoryEntry> entries; // every entry but "." and "..", in the host's order
    int error = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // A directory or a device is refused (EISDIR or EACCES).
    [[nodiscard]] virtual OpenResult Open(std::string_view path, OpenMode mode) = 0;
    // Creates an empty ordinary file where nothing is (EEXIST otherwise, a dangling link too).
    [[nodiscard]] virtual int Create(std::string_view path) = 0;
    // Creates it too, but tells before_named what the new file is before the name leads to it
    // (the file is made unnamed and then linked in place), so that a record of it can be
    // written first; where the host cannot make unnamed files, just after it is made.
    [[nodiscard]] virtual int
    CreateKnown(std::string_view path,
                const std::function<void(const FileStatus&)>& before_named) = 0;
    // Deletes the entry itself: a symbolic link is deleted as a link; a directory is refused.
    [[nodiscard]] virtual int Remove(std::string_view path) = 0;
    // The entries of a directory; "" is the working directory.
    [[nodiscard]] virtual ListResult List(std::string_view directory) = 0;
    // The names of a directory's entries but "." and "..", in the host's order, without asking
    // what each one is; the errno value of a refusal, 0 for none.
    [[nodiscard]] virtual int ReadNames(std::string_view directory, const NameTaker& take) = 0;
    // What one entry is, asked of that entry alone: a symbolic link is reported as a link, with
    // the kind of what it leads to (Missing when it leads nowhere).
    [[nodiscard]] virtual StatusResult EntryStatus(std::string_view path) = 0;
    // The status of the entry itself, never through a symbolic link; none when nothing is there
    // or the host cannot tell.
    [[nodiscard]] virtual std::optional<FileStatus> StatusOf(std::string_view path) = 0;
    // About how many entries a directory holds, judged from its size without reading it (0 when
    // the host cannot tell): what a lookup weighs a whole listing by.
    [[nodiscard]] virtual std::size_t EntriesEstimate(std::string_view directory) = 0;
};

// A name split into its directory ("" for the working directory) and its last part; both
// separators, '/' and '\', are understood.
struct NameParts {
    std::string directory;
    std::string last;
};
[[nodiscard]] NameParts SplitName(std::string_view name);
// The path of name inside directory ("" for the working directory).
[[nodiscard]] std::string JoinPath(std::string_view directory, std::string_view name);

// The aliases of a directory's entries, in the order of the listing. Every program assigns
// aliases over the whole listing, so each shows and finds a file under the same alias.
[[nodiscard]] std::vector<ShortName> DirectoryAliases(const std::vector<DirectoryEntry>& entries);

// The entries of a listing that a DOS pattern selects, given their aliases (DirectoryAliases), in
// the listing's order. Only regular files are ever selected: never a symbolic link of any kind
// (dangling ones included), a directory or anything else, and never a hidden file (a name that
// begins with a dot). A pattern with wildcards selects every such entry whose alias it matches;
// a plain name selects the one entry it finds as LookUp finds it (by alias or real name, in any
// case), when that one may be selected.
[[nodiscard]] std::vector<std::size_t> SelectedByPattern(std::string_view pattern,
                                                         const std::vector<DirectoryEntry>& entries,
                                                         const std::vector<ShortName>& aliases);

// A name looked up in its directory by alias or real name, without regard to case, with the
// answer aliases over the whole directory give. A name that is its own alias and is there as
// itself is asked of the host alone; any other lookup reads the directory's names once and
// asks the host what the one entry found is.
struct Lookup {
    int error = 0;                       // the listing's refusal; ENOTDIR for a missing directory
    std::string path;                    // the entry found, else the name as given
    std::optional<DirectoryEntry> entry; // none when nothing of that name is there
    std::string alias;                   // the entry's alias; empty when none was found
};
[[nodiscard]] Lookup LookUp(FileSystem& files, std::string_view name);

// The names of a directory that could answer to any of the patterns, by alias or real name, with
// the aliases the whole directory gives them: every name of an extension that a pattern's
// extension field takes, or of a pattern's own extension (for a name given in full), in the
// host's order.
struct PatternNames {
    int error = 0; // the listing's refusal; ENOTDIR for a missing directory
    std::vector<ShortName> names;
};
[[nodiscard]] PatternNames NamesForPatterns(FileSystem& files, std::string_view directory,
                                            std::span<const std::string_view> patterns);

// The files of a directory that a DOS pattern selects, by SelectedByPattern's rule, with their
// aliases: the directory's names are read once (a plain name as LookUp reads them), and only the
// entries whose alias the pattern matches are asked what they are.
struct PatternSelection {
    int error = 0; // the listing's refusal; ENOTDIR for a missing directory
    std::vector<ShortName> names;
};
[[nodiscard]] PatternSelection SelectFiles(FileSystem& files, std::string_view directory,
                                           std::string_view pattern);
