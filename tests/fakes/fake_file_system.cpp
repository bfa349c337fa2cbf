// tests/fakes/fake_file_system.cpp: files as strings, directories as path prefixes.
#include "tests/fakes/fake_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string ParentOf(std::string_view path)
{
    return SplitName(path).directory;
}

std::string LastPartOf(std::string_view path)
{
    return SplitName(path).last;
}

} // namespace

class FakeOpenFile final : public OpenFile {
public:
    FakeOpenFile(FakeFileSystem& files, std::string path, std::shared_ptr<std::string> bytes,
                 std::uint64_t inode, std::int64_t born)
        : files_(files), path_(std::move(path)), bytes_(std::move(bytes)), inode_(inode),
          born_(born)
    {
        ++files_.open_files_;
    }
    ~FakeOpenFile() override
    {
        if (open_) --files_.open_files_;
    }
    FakeOpenFile(const FakeOpenFile&) = delete;
    FakeOpenFile& operator=(const FakeOpenFile&) = delete;

    ByteCount Read(std::span<char> into) override
    {
        ++files_.read_calls_;
        if (const int error = FakeFileSystem::Refusal(files_.read_failures_, path_))
            return {0, error};
        const std::size_t count =
            position_ < bytes_->size() ? std::min(into.size(), bytes_->size() - position_) : 0;
        std::memcpy(into.data(), bytes_->data() + position_, count);
        position_ += count;
        return {count, 0};
    }

    ByteCount Write(std::span<const char> bytes) override
    {
        ++files_.write_calls_;
        if (const int error = FakeFileSystem::Refusal(files_.write_failures_, path_))
            return {0, error};
        std::size_t count = bytes.size();
        int error = 0;
        if (files_.free_bytes_ && *files_.free_bytes_ < count) {
            count = *files_.free_bytes_;
            error = ENOSPC;
        }
        if (files_.free_bytes_) *files_.free_bytes_ -= count;
        if (bytes_->size() < position_ + count) bytes_->resize(position_ + count);
        std::memcpy(bytes_->data() + position_, bytes.data(), count);
        position_ += count;
        return {count, error};
    }

    int TruncateHere() override
    {
        bytes_->resize(position_);
        return 0;
    }

    std::optional<FileStatus> Status() override
    {
        if (!open_) return std::nullopt;
        // Named while an entry of that inode and birth is there.
        const bool named = files_.HasFile(inode_, born_);
        return FileStatus{
            {1, inode_}, EntryKind::RegularFile, bytes_->size(), 0, named ? 1u : 0u, born_, born_};
    }

    int Close() override
    {
        if (open_) {
            open_ = false;
            --files_.open_files_;
        }
        return FakeFileSystem::Refusal(files_.close_failures_, path_);
    }

private:
    FakeFileSystem& files_;
    std::string path_;
    std::shared_ptr<std::string> bytes_;
    std::uint64_t inode_;
    std::int64_t born_;
    std::size_t position_ = 0;
    bool open_ = true;
};

void FakeFileSystem::Add(const std::string& path, std::string bytes)
{
    if (Entry* existing = Find(path)) {
        *existing = Made(Entry{
            path, EntryKind::RegularFile, std::make_shared<std::string>(std::move(bytes)), {}});
        return;
    }
    entries_.push_back(
        Made({path, EntryKind::RegularFile, std::make_shared<std::string>(std::move(bytes)), {}}));
}

void FakeFileSystem::Append(const std::string& path, std::string_view bytes)
{
    Entry* entry = Find(path);
    if (entry == nullptr || entry->kind != EntryKind::RegularFile)
        Add(path, std::string(bytes));
    else
        entry->bytes->append(bytes);
}

void FakeFileSystem::AddDirectory(const std::string& path)
{
    entries_.push_back(Made({path, EntryKind::Directory, nullptr, {}}));
}

void FakeFileSystem::AddLink(const std::string& path, const std::string& target)
{
    entries_.push_back(Made({path, EntryKind::Other, nullptr, target}));
}

std::optional<std::string> FakeFileSystem::Contents(const std::string& path) const
{
    const Entry* entry = Find(path);
    if (entry == nullptr || entry->kind != EntryKind::RegularFile) return std::nullopt;
    return *entry->bytes;
}

bool FakeFileSystem::Has(const std::string& path) const
{
    return Find(path) != nullptr;
}

std::vector<std::string> FakeFileSystem::Names(const std::string& directory) const
{
    std::vector<std::string> names;
    for (const auto& entry : entries_)
        if (ParentOf(entry.path) == directory) names.push_back(LastPartOf(entry.path));
    return names;
}

void FakeFileSystem::RefuseOpen(const std::string& path, int error, std::optional<OpenMode> mode)
{
    for (const OpenMode each : {OpenMode::Read, OpenMode::Write})
        if (!mode || *mode == each) open_refusals_[static_cast<int>(each)][path] = error;
}

void FakeFileSystem::RefuseCreate(const std::string& path, int error)
{
    create_refusals_[path] = error;
}

void FakeFileSystem::RefuseRemove(const std::string& path, int error)
{
    remove_refusals_[path] = error;
}

void FakeFileSystem::RefuseList(const std::string& directory, int error)
{
    list_refusals_[directory] = error;
}

void FakeFileSystem::FailReads(const std::string& path, int error)
{
    read_failures_[path] = error;
}

void FakeFileSystem::FailWrites(const std::string& path, int error)
{
    write_failures_[path] = error;
}

void FakeFileSystem::FailClose(const std::string& path, int error)
{
    close_failures_[path] = error;
}

OpenResult FakeFileSystem::Open(std::string_view path, OpenMode mode)
{
    if (const int error = Refusal(open_refusals_[static_cast<int>(mode)], path))
        return {nullptr, error};
    const Entry* entry = Find(path);
    if (entry == nullptr)
        return {nullptr, Find(ParentOf(path)) || ParentOf(path).empty() ? ENOENT : ENOTDIR};
    if (entry->IsLink()) {
        if (mode == OpenMode::Write) return {nullptr, ELOOP};
        entry = Follow(entry);
        if (entry == nullptr) return {nullptr, ENOENT};
    }
    if (entry->kind == EntryKind::Directory) return {nullptr, EISDIR};
    return {std::make_unique<FakeOpenFile>(*this, std::string(path), entry->bytes, entry->inode,
                                           entry->born),
            0};
}

int FakeFileSystem::Create(std::string_view path)
{
    if (const int error = Refusal(create_refusals_, path)) return error;
    if (Find(path) != nullptr) return EEXIST;
    const std::string parent = ParentOf(path);
    if (!parent.empty() && (Find(parent) == nullptr || Find(parent)->kind != EntryKind::Directory))
        return ENOENT;
    entries_.push_back(
        Made({std::string(path), EntryKind::RegularFile, std::make_shared<std::string>(), {}}));
    return 0;
}

int FakeFileSystem::CreateKnown(std::string_view path,
                                const std::function<void(const FileStatus&)>& before_named)
{
    if (const int error = Refusal(create_refusals_, path)) return error;
    if (Find(path) != nullptr) return EEXIST;
    const int error = Create(path);
    if (error == 0) before_named(*StatusOf(path));
    return error;
}

int FakeFileSystem::Remove(std::string_view path)
{
    if (const int error = Refusal(remove_refusals_, path)) return error;
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.path == path; });
    if (found == entries_.end()) return ENOENT;
    if (found->kind == EntryKind::Directory) return EISDIR;
    freed_inodes_.push_back(found->inode);
    entries_.erase(found);
    return 0;
}

ListResult FakeFileSystem::List(std::string_view directory)
{
    ++listings_;
    if (const int error = Refusal(list_refusals_, directory)) return {{}, error};
    if (!directory.empty()) {
        const Entry* entry = Find(directory);
        if (entry == nullptr) return {{}, ENOENT};
        if (entry->kind != EntryKind::Directory) return {{}, ENOTDIR};
    }
    ListResult result;
    for (const auto& entry : entries_) {
        if (ParentOf(entry.path) != directory) continue;
        DirectoryEntry listed{LastPartOf(entry.path), entry.kind, entry.IsLink()};
        if (entry.IsLink()) {
            const Entry* target = Follow(&entry);
            listed.kind = target == nullptr ? EntryKind::Missing : target->kind;
        }
        result.entries.push_back(std::move(listed));
    }
    return result;
}

int FakeFileSystem::ReadNames(std::string_view directory, const NameTaker& take)
{
    ++listings_;
    if (const int error = Refusal(list_refusals_, directory)) return error;
    if (!directory.empty()) {
        const Entry* entry = Find(directory);
        if (entry == nullptr) return ENOENT;
        if (entry->kind != EntryKind::Directory) return ENOTDIR;
    }
    for (const auto& entry : entries_)
        if (ParentOf(entry.path) == directory) take(LastPartOf(entry.path));
    return 0;
}

StatusResult FakeFileSystem::EntryStatus(std::string_view path)
{
    const std::string parent = ParentOf(path);
    if (!parent.empty()) {
        const Entry* directory = Find(parent);
        if (directory == nullptr) return {EntryKind::Missing, false, ENOENT};
        if (directory->kind != EntryKind::Directory) return {EntryKind::Missing, false, ENOTDIR};
    }
    const Entry* entry = Find(path);
    if (entry == nullptr) return {EntryKind::Missing, false, ENOENT};
    if (!entry->IsLink()) return {entry->kind, false, 0};
    const Entry* target = Follow(entry);
    return {target == nullptr ? EntryKind::Missing : target->kind, true, 0};
}

std::optional<FileStatus> FakeFileSystem::StatusOf(std::string_view path)
{
    const Entry* entry = Find(path);
    if (entry == nullptr) return std::nullopt;
    return StatusOfEntry(*entry);
}

FileStatus FakeFileSystem::StatusOfEntry(const Entry& entry) const
{
    const EntryKind kind = entry.IsLink() ? EntryKind::Other : entry.kind;
    return FileStatus{{1, entry.inode}, kind,      entry.bytes ? entry.bytes->size() : 0, 0, 1,
                      entry.born,       entry.born};
}

std::size_t FakeFileSystem::EntriesEstimate(std::string_view directory)
{
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [&](const Entry& entry) { return ParentOf(entry.path) == directory; }));
}

FakeFileSystem::Entry FakeFileSystem::Made(Entry entry)
{
    entry.inode = 0;
    if (reuse_inodes_) {
        for (auto freed = freed_inodes_.begin(); freed != freed_inodes_.end(); ++freed) {
            if (HasInode(*freed)) continue;
            entry.inode = *freed;
            freed_inodes_.erase(freed);
            break;
        }
    }
    if (entry.inode == 0) entry.inode = next_inode_++;
    entry.born = next_birth_;
    next_birth_ += 1000;
    return entry;
}

bool FakeFileSystem::HasInode(std::uint64_t inode) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& entry) { return entry.inode == inode; });
}

bool FakeFileSystem::HasFile(std::uint64_t inode, std::int64_t born) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.inode == inode && entry.born == born;
    });
}

FakeFileSystem::Entry* FakeFileSystem::Find(std::string_view path)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.path == path; });
    return found == entries_.end() ? nullptr : &*found;
}

const FakeFileSystem::Entry* FakeFileSystem::Find(std::string_view path) const
{
    return const_cast<FakeFileSystem*>(this)->Find(path);
}

const FakeFileSystem::Entry* FakeFileSystem::Follow(const Entry* entry) const
{
    const Entry* target = Find(entry->link_target);
    return target == nullptr || target->IsLink() ? nullptr : target;
}

int FakeFileSystem::Refusal(const std::map<std::string, int>& refusals, std::string_view path)
{
    const auto found = refusals.find(std::string(path));
    return found == refusals.end() ? 0 : found->second;
}
