// tools/zip/archive.cpp: a ZIP archive read through its central directory, a window at a time:
// a member found by its name, every member listed, and the dates converted as they are needed.
#include "tools/zip/archive.h"

#include <algorithm>

#include "common/short_names.h"
#include "system/host_files.h"
#include "tools/zip/tool_error.h"

namespace {

constexpr std::uint32_t FileTypeMask = 0170000;
constexpr std::uint8_t DosDirectoryAttribute = 0x10;
constexpr std::uint8_t UnixSystem = 3;
constexpr std::uint8_t MacSystem = 19;
constexpr std::uint16_t EncryptedFlag = 0x0001;

constexpr const char* NotZip = "this is not a ZIP archive";

bool EndsWithSeparator(std::string_view name)
{
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

MemberKind KindOf(std::string_view name, std::uint8_t system, std::uint32_t attributes)
{
    if (EndsWithSeparator(name)) return MemberKind::Directory;
    if (system == UnixSystem || system == MacSystem) {
        switch ((attributes >> 16) & FileTypeMask) {
        case 0: break; // no type recorded: judged by the DOS attributes below
        case 0100000: return MemberKind::RegularFile;
        case 0040000: return MemberKind::Directory;
        case 0120000: return MemberKind::SymbolicLink;
        case 0010000: return MemberKind::Fifo;
        case 0140000: return MemberKind::Socket;
        default: return MemberKind::Device;
        }
    }
    if ((attributes & DosDirectoryAttribute) != 0) return MemberKind::Directory;
    return MemberKind::RegularFile;
}

std::string OpenFailure(DirectoryProblem problem)
{
    switch (problem) {
    case DirectoryProblem::MultiDisk:
        return "the archive spans several disks, which this tool cannot read";
    case DirectoryProblem::Inconsistent:
        return "the archive is damaged: its central directory is inconsistent";
    case DirectoryProblem::None:
    case DirectoryProblem::NoEndRecord: break;
    }
    return NotZip;
}

// The stored local date and time as a time, the time zone telling whether summer time applies.
std::time_t DosTime(std::uint16_t date, std::uint16_t time)
{
    std::tm when{};
    when.tm_isdst = -1;
    when.tm_year = ((date >> 9) & 127) + 1980 - 1900;
    when.tm_mon = ((date >> 5) & 15) - 1;
    when.tm_mday = date & 31;
    when.tm_hour = (time >> 11) & 31;
    when.tm_min = (time >> 5) & 63;
    when.tm_sec = (time << 1) & 62;
    return std::mktime(&when);
}

Member MemberOf(const CentralEntry& entry, std::string name, MemberKind kind)
{
    Member member;
    member.name = std::move(name);
    member.kind = kind;
    member.size = entry.size;
    member.compressed_size = entry.compressed_size;
    member.crc32 = entry.crc32;
    member.method = entry.method;
    member.flags = entry.general_purpose_flags;
    member.encrypted = (entry.general_purpose_flags & EncryptedFlag) != 0 || entry.aes_encrypted;
    member.header_offset = entry.local_header_offset;
    member.modified = DosTime(entry.dos_date, entry.dos_time);
    return member;
}

// A visitor that sees the members, the directories left out, each with its name and its place
// among the members (where Wants passes every entry).
class MemberVisitor : public DirectoryVisitor {
public:
    void Start(std::uint64_t entry_count) final
    {
        number_ = 0;
        Restart(entry_count);
    }
    void Entry(const CentralEntry& entry) final
    {
        if (!Wants(entry)) return;
        std::string name = MemberName(entry);
        const MemberKind kind = KindOf(name, entry.made_by_system, entry.external_attributes);
        if (kind != MemberKind::Directory) Member(entry, std::move(name), kind, number_++);
    }

protected:
    virtual void Restart(std::uint64_t entry_count) = 0;
    // False for an entry that cannot be what is sought, whatever its name and kind turn out.
    virtual bool Wants(const CentralEntry&) const { return true; }
    virtual void Member(const CentralEntry& entry, std::string name, MemberKind kind,
                        std::uint64_t number) = 0;

private:
    std::uint64_t number_ = 0;
};

// Several visitors fed by one reading.
class EveryVisitor final : public DirectoryVisitor {
public:
    explicit EveryVisitor(std::vector<DirectoryVisitor*> visitors) : visitors_(std::move(visitors))
    {
    }
    void Start(std::uint64_t entry_count) override
    {
        for (DirectoryVisitor* visitor : visitors_)
            visitor->Start(entry_count);
    }
    void Entry(const CentralEntry& entry) override
    {
        for (DirectoryVisitor* visitor : visitors_)
            visitor->Entry(entry);
    }

private:
    std::vector<DirectoryVisitor*> visitors_;
};

// Where every entry's local header lies, for the placement checks.
class HeaderOffsets final : public DirectoryVisitor {
public:
    explicit HeaderOffsets(std::vector<std::uint64_t>& offsets) : offsets_(offsets) {}
    void Start(std::uint64_t entry_count) override
    {
        offsets_.clear();
        offsets_.reserve(static_cast<std::size_t>(entry_count));
    }
    void Entry(const CentralEntry& entry) override
    {
        offsets_.push_back(entry.local_header_offset);
    }

private:
    std::vector<std::uint64_t>& offsets_;
};

// The members that have the short names wanted as their own aliases: for each, the first, in
// the sorted order of the paths, whose last part it is.
class OwnAliasSearch final : public MemberVisitor {
public:
    explicit OwnAliasSearch(const std::vector<std::string>& wanted)
    {
        for (const std::string& name : wanted)
            if (IsShortName(name)) found.try_emplace(name);
    }
    OwnAliases found;

private:
    void Restart(std::uint64_t) override
    {
        for (auto& [name, member] : found)
            member.reset();
    }
    // The listed name differs from the stored bytes only where a byte is not plain ASCII, or
    // where an extra field gives the name: a stored last part not wanted is no match.
    bool Wants(const CentralEntry& entry) const override
    {
        return !entry.unicode_path.empty() || found.contains(LastPathPart(entry.raw_name));
    }
    void Member(const CentralEntry& entry, std::string name, MemberKind kind,
                std::uint64_t) override
    {
        const auto slot = found.find(LastPathPart(name));
        if (slot == found.end() || (slot->second && !(name < slot->second->name))) return;
        slot->second = MemberOf(entry, std::move(name), kind);
        slot->second->alias = slot->first;
    }
};

// Every member's name, handed on.
class MemberNames final : public MemberVisitor {
public:
    explicit MemberNames(const std::function<void(std::string_view)>& take) : take_(take) {}

private:
    void Restart(std::uint64_t) override {}
    void Member(const CentralEntry&, std::string name, MemberKind, std::uint64_t) override
    {
        take_(name);
    }

    const std::function<void(std::string_view)>& take_;
};

// The member numbered wanted.
class NumberedMember final : public MemberVisitor {
public:
    explicit NumberedMember(std::uint64_t wanted) : wanted_(wanted) {}
    std::optional<::Member> found;

private:
    void Restart(std::uint64_t) override { found.reset(); }
    void Member(const CentralEntry& entry, std::string name, MemberKind kind,
                std::uint64_t number) override
    {
        if (number == wanted_) found = MemberOf(entry, std::move(name), kind);
    }

    std::uint64_t wanted_;
};

// What the listing shows of each member, and the names its aliases are made from, all in one
// block of text.
class ListedMembers final : public MemberVisitor {
public:
    // Room is made at once for what a directory of that size can hold: the pages it does not
    // fill are never touched, where growing would copy what it holds.
    explicit ListedMembers(std::uint64_t directory_size) : directory_size_(directory_size) {}
    std::vector<ListedMember> members;
    std::string names;
    std::vector<std::uint32_t> name_ends;

private:
    void Restart(std::uint64_t entry_count) override
    {
        members.clear();
        names.clear();
        name_ends.clear();
        members.reserve(static_cast<std::size_t>(entry_count));
        name_ends.reserve(static_cast<std::size_t>(entry_count));
        names.reserve(static_cast<std::size_t>(directory_size_));
    }
    void Member(const CentralEntry& entry, std::string name, MemberKind, std::uint64_t) override
    {
        ListedMember member;
        member.method = entry.method;
        member.dos_date = entry.dos_date;
        member.dos_time = entry.dos_time;
        member.crc32 = entry.crc32;
        member.size = entry.size;
        member.compressed_size = entry.compressed_size;
        members.push_back(member);
        // The names' ends are kept in 32 bits.
        if (names.size() + name.size() > 0xFFFFFFFF)
            throw ToolError("the archive's member names are too long to list");
        names += name;
        name_ends.push_back(static_cast<std::uint32_t>(names.size()));
    }

    std::uint64_t directory_size_;
};

} // namespace

std::time_t ListedMember::Modified() const
{
    return DosTime(dos_date, dos_time);
}

Archive::Archive(UniqueFd file, const std::vector<std::string>& wanted) : file_(std::move(file))
{
    const auto status = StatusOfOpen(file_.Get());
    if (!status || status->kind != EntryKind::RegularFile) {
        throw ToolError("the archive is not a regular file");
    }
    file_size_ = status->size;
    if (file_size_ == 0) throw ToolError(NotZip);

    std::vector<std::uint64_t>& offsets = member_places_.header_offsets;
    HeaderOffsets gather(offsets);
    OwnAliasSearch search(wanted);
    EveryVisitor every({&gather, &search});

    DirectoryProblem problem = DirectoryProblem::None;
    const auto place = ScanCentralDirectory(file_.Get(), file_size_, every, &problem);
    if (!place) throw ToolError(OpenFailure(problem));
    place_ = *place;
    member_places_.directory_offset = place_.offset;
    if (!std::is_sorted(offsets.begin(), offsets.end())) std::sort(offsets.begin(), offsets.end());
    own_aliases_ = std::move(search.found);
}

Archive::~Archive() = default;

void Archive::Rescan(DirectoryVisitor& visitor) const
{
    if (!RescanCentralDirectory(file_.Get(), place_, visitor))
        throw ToolError(OpenFailure(DirectoryProblem::Inconsistent));
}

Member Archive::MemberAt(std::uint64_t number) const
{
    NumberedMember search(number);
    Rescan(search);
    if (!search.found) throw ToolError(OpenFailure(DirectoryProblem::Inconsistent));
    return std::move(*search.found);
}

std::vector<ListedMember> Archive::List() const
{
    ListedMembers listed(place_.size);
    Rescan(listed);
    std::vector<ListedMember> members = std::move(listed.members);
    const std::vector<PackedAlias> aliases = PackedMemberAliases(listed.names, listed.name_ends);
    for (std::size_t at = 0; at < members.size(); ++at)
        members[at].alias = aliases[at];
    std::sort(members.begin(), members.end(),
              [](const ListedMember& left, const ListedMember& right) {
                  return left.alias.View() < right.alias.View();
              });
    return members;
}

std::optional<Member> Archive::Find(std::string_view wanted) const
{
    // A member that is its own alias needs no other member's alias; the names given when the
    // archive was opened were looked for then.
    if (IsShortName(wanted)) {
        if (const auto asked = own_aliases_.find(wanted); asked != own_aliases_.end()) {
            if (asked->second) return asked->second;
        } else {
            OwnAliasSearch search({std::string(wanted)});
            Rescan(search);
            if (auto& found = search.found.begin()->second) return std::move(found);
        }
    }
    // Aliases for the names that compete with wanted for its alias, which the directory is
    // read again for; the names of other kinds are not kept.
    const Kin kin = KinOfScanned(
        [this](const std::function<void(std::string_view)>& take) {
            MemberNames names(take);
            Rescan(names);
        },
        wanted, true);
    const auto found = FindName(kin.names, wanted);
    if (!found) return std::nullopt;
    Member member = MemberAt(kin.positions[*found]);
    member.alias = kin.names[*found].alias;
    return member;
}
