// system/file_system.h: the host's files as the channels, the screen image loader and the
// jukebox's lookups see them. Nothing above this seam includes a POSIX header.
//
// Paths are relative to the working directory (or absolute) and use '/'. A refusal by the host is
// an errno value (0 for none), which CodeForErrno in system/posix_errors.h turns into the code the
// caller raises, so the fake in the tests can refuse with any reason the real host gives.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_names.h"

enum class EntryKind { RegularFile, Directory, Other, Missing };

struct DirectoryEntry {
    std::string name;
    EntryKind kind = EntryKind::RegularFile; // what the name leads to (Missing: a dangling link)
    bool symbolic_link = false;              // the entry itself is a symbolic link
    bool operator==(const DirectoryEntry&) const = default;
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
    virtual ByteCount Read(std::span<char> into) = 0;
    // Writes all bytes unless refused; a count below bytes.size() without an error is a full disk.
    virtual ByteCount Write(std::span<const char> bytes) = 0;
    // Cuts the file at the current position.
    virtual int TruncateHere() = 0;
    virtual int Close() = 0;
};

enum class OpenMode {
    Read,  // reading only; a symbolic link is followed
    Write, // writing only, of an existing ordinary file; never through a symbolic link
};

struct OpenResult {
    std::unique_ptr<OpenFile> file; // null when refused
    int error = 0;
};

struct ListResult {
    std::vector<DirectoryEntry> entries; // every entry but "." and "..", in the host's order
    int error = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // A directory or a device is refused (EISDIR or EACCES).
    virtual OpenResult Open(std::string_view path, OpenMode mode) = 0;
    // Creates an empty ordinary file where nothing is (EEXIST otherwise, a dangling link too).
    virtual int Create(std::string_view path) = 0;
    // Deletes the entry itself: a symbolic link is deleted as a link; a directory is refused.
    virtual int Remove(std::string_view path) = 0;
    // The entries of a directory; "" is the working directory.
    virtual ListResult List(std::string_view directory) = 0;
};

// A name split into its directory ("" for the working directory) and its last part; both
// separators, '/' and '\', are understood.
struct NameParts {
    std::string directory;
    std::string last;
};
NameParts SplitName(std::string_view name);
// The path of name inside directory ("" for the working directory).
std::string JoinPath(std::string_view directory, std::string_view name);

// The aliases of a directory's entries, in the order of the listing. Every program assigns
// aliases over the whole listing, so each shows and finds a file under the same alias.
std::vector<ShortName> DirectoryAliases(const std::vector<DirectoryEntry>& entries);

// The entries of a listing that a DOS pattern selects, given their aliases (DirectoryAliases), in
// the listing's order. Only regular files are ever selected: never a symbolic link of any kind
// (dangling ones included), a directory or anything else, and never a hidden file (a name that
// begins with a dot). A pattern with wildcards selects every such entry whose alias it matches;
// a plain name selects the one entry it finds as LookUp finds it (by alias or real name, in any
// case), when that one may be selected.
std::vector<std::size_t> SelectedByPattern(std::string_view pattern,
                                           const std::vector<DirectoryEntry>& entries,
                                           const std::vector<ShortName>& aliases);

// A name looked up in its directory by alias or real name, without regard to case.
struct Lookup {
    int error = 0;                       // the listing's refusal; ENOTDIR for a missing directory
    std::string path;                    // the entry found, else the name as given
    std::optional<DirectoryEntry> entry; // none when nothing of that name is there
    std::vector<DirectoryEntry> entries; // the whole listing, for the caller's further checks
};
Lookup LookUp(FileSystem& files, std::string_view name);
