// tools/zip/archive.cpp: a ZIP archive read through its central directory: its members, their
// kinds and aliases, and the dates converted as they are needed.
#include "tools/zip/archive.h"

#include <algorithm>
#include <numeric>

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

} // namespace

Archive::Archive(UniqueFd file) : file_(std::move(file))
{
    const auto status = StatusOfOpen(file_.Get());
    if (!status || status->kind != EntryKind::RegularFile) {
        throw ToolError("the archive is not a regular file");
    }
    file_size_ = status->size;
    if (file_size_ == 0) throw ToolError(NotZip);

    DirectoryProblem problem = DirectoryProblem::None;
    auto directory = ReadCentralDirectory(
        file_.Get(), file_size_, [](const CentralDirectory&) { return true; }, &problem);
    if (!directory) throw ToolError(OpenFailure(problem));
    directory_ = std::move(*directory);

    members_.reserve(directory_.entries.size());
    for (std::size_t at = 0; at < directory_.entries.size(); ++at) {
        const CentralEntry& entry = directory_.entries[at];
        Member member;
        member.index = at;
        member.name = MemberName(entry);
        member.kind = KindOf(member.name, entry.made_by_system, entry.external_attributes);
        if (member.kind == MemberKind::Directory) continue;
        member.size = entry.size;
        member.compressed_size = entry.compressed_size;
        member.crc32 = entry.crc32;
        member.method = entry.method;
        member.encrypted =
            (entry.general_purpose_flags & EncryptedFlag) != 0 || entry.aes_encrypted;
        members_.push_back(std::move(member));
    }
    detailed_.assign(members_.size(), false);
    names_.reserve(members_.size());
    for (const auto& member : members_)
        names_.push_back(member.name);
}

Archive::~Archive() = default;

void Archive::ReadDetails(std::size_t at) const
{
    if (detailed_[at]) return;
    Member& member = members_[at];
    const CentralEntry& entry = directory_.entries[static_cast<std::size_t>(member.index)];
    member.modified = DosTime(entry.dos_date, entry.dos_time);
    detailed_[at] = true;
}

const std::vector<Member>& Archive::Members() const
{
    if (sorted_.size() == members_.size()) return sorted_;
    const std::vector<ShortName> aliases = AssignMemberAliases(names_);
    for (std::size_t at = 0; at < members_.size(); ++at) {
        members_[at].alias = aliases[at].alias;
        ReadDetails(at);
    }
    std::vector<std::size_t> order(members_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [this](std::size_t left, std::size_t right) {
        return members_[left].alias < members_[right].alias;
    });
    sorted_.reserve(members_.size());
    for (const std::size_t at : order)
        sorted_.push_back(members_[at]);
    return sorted_;
}

const Member* Archive::Find(std::string_view wanted) const
{
    // A member that is its own alias needs no other member's alias.
    std::optional<std::size_t> at = FindOwnAlias(names_, wanted);
    if (at) {
        members_[*at].alias = std::string(wanted);
    } else {
        auto found = FindAmongNames(names_, wanted, true);
        if (!found) return nullptr;
        at = found->index;
        members_[*at].alias = std::move(found->alias);
    }
    ReadDetails(*at);
    return &members_[*at];
}
