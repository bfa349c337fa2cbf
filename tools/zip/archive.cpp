// tools/zip/archive.cpp: a ZIP archive opened through libzip: its members, their kinds and
// aliases, and the details read as they are needed.
#include "tools/zip/archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <numeric>

#include "common/short_names.h"
#include "tools/zip/archive_library.h"
#include "tools/zip/tool_error.h"

namespace {

constexpr std::uint32_t FileTypeMask = 0170000;
constexpr std::uint8_t DosDirectoryAttribute = 0x10;

bool EndsWithSeparator(std::string_view name)
{
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

MemberKind KindOf(std::string_view name, std::uint8_t system, std::uint32_t attributes)
{
    if (EndsWithSeparator(name)) return MemberKind::Directory;
    if (system == ZIP_OPSYS_UNIX || system == ZIP_OPSYS_OS_X) {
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

std::string OpenFailure(int libzip_code)
{
    switch (libzip_code) {
    case ZIP_ER_NOZIP: return "this is not a ZIP archive";
    case ZIP_ER_INCONS: return "the archive is damaged: its central directory is inconsistent";
    case ZIP_ER_MULTIDISK: return "the archive spans several disks, which this tool cannot read";
    case ZIP_ER_MEMORY: return "there is not enough memory to read the archive";
    default: break;
    }
    zip_error_t error;
    zip_error_init_with_code(&error, libzip_code);
    std::string text = std::string("the archive cannot be read: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

Archive::Archive(UniqueFd file) : file_(std::move(file)), library_(std::make_unique<Library>())
{
    struct stat status {};
    if (fstat(file_.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw ToolError("the archive is not a regular file");
    }
    file_size_ = static_cast<std::uint64_t>(status.st_size);
    if (file_size_ == 0) throw ToolError(OpenFailure(ZIP_ER_NOZIP));

    UniqueFd libzip_fd(dup(file_.Get()));
    if (!libzip_fd.IsOpen()) throw ToolError("the archive cannot be read: no file descriptor left");
    int libzip_code = ZIP_ER_OK;
    library_->handle = zip_fdopen(libzip_fd.Get(), ZIP_RDONLY, &libzip_code);
    if (library_->handle == nullptr) throw ToolError(OpenFailure(libzip_code));
    libzip_fd.Release(); // the library closes it with the archive

    const zip_int64_t count = zip_get_num_entries(library_->handle, 0);
    std::vector<Member> found;
    found.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t number = 0; number < count; ++number) {
        const auto index = static_cast<zip_uint64_t>(number);
        const char* name = zip_get_name(library_->handle, index, 0);
        std::uint8_t system = 0;
        std::uint32_t attributes = 0;
        if (name == nullptr || zip_file_get_external_attributes(library_->handle, index, 0, &system,
                                                                &attributes) != 0) {
            throw ToolError(OpenFailure(ZIP_ER_INCONS));
        }
        Member member;
        member.index = index;
        member.name = name;
        member.kind = KindOf(member.name, system, attributes);
        if (member.kind != MemberKind::Directory) found.push_back(std::move(member));
    }

    members_ = std::move(found);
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
    zip_stat_t stat;
    if (zip_stat_index(library_->handle, member.index, 0, &stat) != 0) {
        throw ToolError(OpenFailure(ZIP_ER_INCONS));
    }
    member.size = stat.size;
    member.compressed_size = stat.comp_size;
    member.crc32 = stat.crc;
    member.method = stat.comp_method;
    member.encrypted = stat.encryption_method != ZIP_EM_NONE;
    member.modified = stat.mtime;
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
