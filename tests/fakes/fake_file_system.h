// tests/fakes/fake_file_system.h: an in-memory file system for tests, which can be told to refuse
// what a real host refuses (CI runs as root, where real permissions refuse nothing).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/file_system.h"

// Open files refer back to the fake, so it must outlive them.
class FakeFileSystem final : public FileSystem {
public:
    // Paths as the seam takes them: "NAME" in the working directory, "DIR/NAME" below it.
    void Add(const std::string& path, std::string bytes); // replaces a file of that path
    // Adds bytes at the end of an existing file, as another program writing it would.
    void Append(const std::string& path, std::string_view bytes);
    void AddDirectory(const std::string& path);
    // target: a path as the seam takes it, which need not exist
    void AddLink(const std::string& path, const std::string& target);

    std::optional<std::string> Contents(const std::string& path) const;      // none: no such file
    bool Has(const std::string& path) const;                                 // any kind of entry
    std::vector<std::string> Names(const std::string& directory = "") const; // listing order

    // Refusals, each an errno value; 0 lifts it. An open refusal applies to both modes unless
    // one is given.
    void RefuseOpen(const std::string& path, int error, std::optional<OpenMode> mode = {});
    void RefuseCreate(const std::string& path, int error);
    void RefuseRemove(const std::string& path, int error);
    void RefuseList(const std::string& directory, int error);
    void FailReads(const std::string& path, int error);
    void FailWrites(const std::string& path, int error);
    void FailClose(const std::string& path, int error);
    // From now on a new file takes the inode number of a file removed earlier, as ext4 does,
    // with a birth time of its own: the same device and inode, another file.
    void ReuseFreedInodes() { reuse_inodes_ = true; }
    // The birth time the next entries made get (nanoseconds since the epoch, counting on).
    void SetBirthClock(std::int64_t nanoseconds) { next_birth_ = nanoseconds; }
    // The disk takes this many more written bytes, over all files; then writes come up short.
    void DiskFullAfter(std::size_t bytes) { free_bytes_ = bytes; }

    std::size_t ReadCalls() const { return read_calls_; }
    std::size_t WriteCalls() const { return write_calls_; }
    std::size_t OpenFiles() const { return open_files_; }
    // How many times a directory has been listed, by List or ReadNames.
    std::size_t Listings() const { return listings_; }

    OpenResult Open(std::string_view path, OpenMode mode) override;
    int Create(std::string_view path) override;
    // Tells before_named the new file's status first, then makes it.
    int CreateKnown(std::string_view path,
                    const std::function<void(const FileStatus&)>& before_named) override;
    int Remove(std::string_view path) override;
    ListResult List(std::string_view directory) override;
    int ReadNames(std::string_view directory, const NameTaker& take) override;
    StatusResult EntryStatus(std::string_view path) override;
    // Identities are on device 1, a fresh inode number for every entry made (unless freed ones
    // are reused) and a birth time of its own; the change time is the birth time.
    std::optional<FileStatus> StatusOf(std::string_view path) override;
    // The number of entries in the directory: exact, where a host only guesses.
    std::size_t EntriesEstimate(std::string_view directory) override;

private:
    friend class FakeOpenFile;
    struct Entry {
        std::string path;
        EntryKind kind = EntryKind::RegularFile;
        std::shared_ptr<std::string> bytes; // regular files: shared with their open handles
        std::string link_target;            // symbolic links only
        std::uint64_t inode = 0;            // given by Made, never twice unless reused
        std::int64_t born = 0;              // given by Made, never twice
        bool IsLink() const { return !link_target.empty(); }
    };
    Entry Made(Entry entry); // the entry with a fresh inode number and birth time
    FileStatus StatusOfEntry(const Entry& entry) const;
    bool HasInode(std::uint64_t inode) const;
    bool HasFile(std::uint64_t inode, std::int64_t born) const;
    Entry* Find(std::string_view path);
    const Entry* Find(std::string_view path) const;
    const Entry* Follow(const Entry* entry) const; // through one link; null when it dangles
    static int Refusal(const std::map<std::string, int>& refusals, std::string_view path);

    std::vector<Entry> entries_; // in the order they were made: the fake host's directory order
    std::map<std::string, int> open_refusals_[2];
    std::map<std::string, int> create_refusals_, remove_refusals_, list_refusals_;
    std::map<std::string, int> read_failures_, write_failures_, close_failures_;
    std::optional<std::size_t> free_bytes_;
    std::size_t read_calls_ = 0;
    std::size_t write_calls_ = 0;
    std::size_t open_files_ = 0;
    std::size_t listings_ = 0;
    std::uint64_t next_inode_ = 1;
    std::int64_t next_birth_ = 1'000'000'000;
    bool reuse_inodes_ = false;
    std::vector<std::uint64_t> freed_inodes_;
};
