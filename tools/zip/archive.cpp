// tools/zip/archive.cpp: a ZIP archive read through libzip, and the checks around each member.
#include "tools/zip/archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <numeric>

#include "common/short_names.h"
#include "tools/zip/legacy_methods.h"
#include "tools/zip/tool_error.h"

struct Archive::Library {
    zip_t* handle = nullptr;
    ~Library()
    {
        if (handle != nullptr) zip_discard(handle);
    }
};

namespace {

constexpr std::size_t ReadChunkSize = 64 * 1024;
constexpr std::uint32_t FileTypeMask = 0170000;
constexpr std::uint8_t DosDirectoryAttribute = 0x10;

struct NamedMethod {
    std::int32_t method;
    const char* name;
};
constexpr NamedMethod MethodNames[] = {
    {ZIP_CM_STORE, "Stored"},
    {ZIP_CM_DEFLATE, "Deflated"},
    {ZIP_CM_DEFLATE64, "Deflat64"},
    {ZIP_CM_PKWARE_IMPLODE, "DCL"},
    {ZIP_CM_BZIP2, "BZip2"},
    {ZIP_CM_LZMA, "LZMA"},
    {ZIP_CM_TERSE, "Terse"},
    {ZIP_CM_LZ77, "LZ77"},
    {ZIP_CM_LZMA2, "LZMA2"},
    {93, "Zstd"},
    {ZIP_CM_XZ, "XZ"},
    {ZIP_CM_JPEG, "JPEG"},
    {ZIP_CM_WAVPACK, "WavPack"},
    {ZIP_CM_PPMD, "PPMd"},
};

bool IsLegacyMethod(std::int32_t method)
{
    return method >= ZIP_CM_SHRINK && method <= ZIP_CM_IMPLODE;
}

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

const char* KindText(MemberKind kind)
{
    switch (kind) {
    case MemberKind::RegularFile: return "a regular file";
    case MemberKind::Directory: return "a directory";
    case MemberKind::SymbolicLink: return "a symbolic link";
    case MemberKind::Fifo: return "a FIFO";
    case MemberKind::Device: return "a device file";
    case MemberKind::Socket: return "a socket";
    }
    return "a special file";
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

// The sink wrapped with the running length and CRC-32, compared at the end.
class CheckedSink {
public:
    CheckedSink(const Member& member, const MemberSink& sink) : member_(member), sink_(sink) {}

    void Take(const std::uint8_t* bytes, std::size_t count)
    {
        if (count > member_.size - length_) {
            throw ToolError(member_.alias + " is damaged: it holds more than its recorded " +
                            std::to_string(member_.size) + " bytes");
        }
        length_ += count;
        crc_ = crc32_z(crc_, bytes, count);
        sink_(bytes, count);
    }

    void Finish() const
    {
        if (length_ != member_.size) {
            throw ToolError(member_.alias + " is damaged: it ends after " +
                            std::to_string(length_) + " of its " + std::to_string(member_.size) +
                            " bytes");
        }
        if (crc_ != member_.crc32) throw ToolError(member_.alias + " fails its CRC-32 check");
    }

private:
    const Member& member_;
    const MemberSink& sink_;
    std::uint64_t length_ = 0;
    uLong crc_ = crc32_z(0, nullptr, 0);
};

class LibzipFile {
public:
    explicit LibzipFile(zip_file_t* file) : file_(file) {}
    ~LibzipFile() { zip_fclose(file_); }
    LibzipFile(const LibzipFile&) = delete;
    LibzipFile& operator=(const LibzipFile&) = delete;
    zip_file_t* Get() const { return file_; }

private:
    zip_file_t* file_;
};

std::string NotDecoded(const Member& member)
{
    return member.alias + " is compressed with " + MethodName(member.method) +
           ", which this tool cannot decode";
}

std::string Encrypted(const Member& member)
{
    return member.alias + " is encrypted, which this tool does not support";
}

std::string ReadFailure(const Member& member, int libzip_code, const char* libzip_text)
{
    switch (libzip_code) {
    case ZIP_ER_CRC: return member.alias + " fails its CRC-32 check";
    case ZIP_ER_COMPNOTSUPP: return NotDecoded(member);
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_WRONGPASSWD: return Encrypted(member);
    case ZIP_ER_MEMORY: return "there is not enough memory to extract " + member.alias;
    default: return member.alias + " is damaged: " + libzip_text;
    }
}

} // namespace

std::string MethodName(std::int32_t method)
{
    if (const char* legacy = LegacyMethodName(method)) return legacy;
    for (const auto& named : MethodNames) {
        if (named.method == method) return named.name;
    }
    return "Method" + std::to_string(method);
}

bool MethodSupported(std::int32_t method)
{
    if (IsLegacyMethod(method)) return true;
    return zip_compression_method_supported(method, 0) != 0;
}

Archive::Archive(OwnedFd file) : file_(std::move(file)), library_(std::make_unique<Library>())
{
    struct stat status {};
    if (fstat(file_.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw ToolError("the archive is not a regular file");
    }
    file_size_ = static_cast<std::uint64_t>(status.st_size);
    if (file_size_ == 0) throw ToolError(OpenFailure(ZIP_ER_NOZIP));

    const int libzip_fd = dup(file_.Get());
    if (libzip_fd < 0) throw ToolError("the archive cannot be read: no file descriptor left");
    int libzip_code = ZIP_ER_OK;
    library_->handle = zip_fdopen(libzip_fd, ZIP_RDONLY, &libzip_code);
    if (library_->handle == nullptr) {
        close(libzip_fd);
        throw ToolError(OpenFailure(libzip_code));
    }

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

    std::vector<std::string> names;
    names.reserve(found.size());
    for (const auto& member : found)
        names.push_back(member.name);
    const std::vector<ShortName> aliases = AssignAliases(names);
    for (std::size_t at = 0; at < found.size(); ++at)
        found[at].alias = aliases[at].alias;
    std::vector<std::size_t> order(found.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&found](std::size_t left, std::size_t right) {
        return found[left].alias < found[right].alias;
    });
    members_.reserve(found.size());
    for (const std::size_t at : order)
        members_.push_back(std::move(found[at]));
    detailed_.assign(members_.size(), false);
    short_names_.reserve(members_.size());
    for (const auto& member : members_)
        short_names_.push_back({member.name, member.alias});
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
    for (std::size_t at = 0; at < members_.size(); ++at)
        ReadDetails(at);
    return members_;
}

const Member* Archive::Find(std::string_view wanted) const
{
    const auto at = FindName(short_names_, wanted);
    if (!at) return nullptr;
    ReadDetails(*at);
    return &members_[*at];
}

void Archive::Read(const Member& member, std::uint64_t max_size, const MemberSink& sink) const
{
    CheckReadable(member, max_size);
    CheckedSink checked(member, sink);
    const MemberSink forward = [&checked](const std::uint8_t* bytes, std::size_t count) {
        checked.Take(bytes, count);
    };
    if (IsLegacyMethod(member.method)) {
        ReadLegacy(member, forward);
    } else {
        ReadWithLibzip(member, forward);
    }
    checked.Finish();
}

void Archive::CheckReadable(const Member& member, std::uint64_t max_size) const
{
    if (member.kind != MemberKind::RegularFile) {
        throw ToolError(member.alias + " is " + KindText(member.kind) + ", not a regular file");
    }
    if (member.encrypted) throw ToolError(Encrypted(member));
    if (!MethodSupported(member.method)) throw ToolError(NotDecoded(member));
    if (member.size > max_size) {
        throw ToolError(member.alias + " is larger than the size cap of " +
                        std::to_string(max_size) + " bytes");
    }
    CheckPlacementOf(member);
}

void Archive::CheckPlacementOf(const Member& member) const
{
    if (!directory_read_) {
        directory_read_ = true;
        directory_ = ReadCentralDirectory(
            file_.Get(), file_size_, [this](const CentralDirectory& directory) {
                const auto count = zip_get_num_entries(library_->handle, 0);
                if (count < 0 || directory.entries.size() != static_cast<std::uint64_t>(count)) {
                    return false;
                }
                for (std::size_t at = 0; at < directory.entries.size(); ++at) {
                    const char* raw = zip_get_name(library_->handle, at, ZIP_FL_ENC_RAW);
                    const std::string& stored = directory.entries[at].raw_name;
                    if (raw == nullptr || stored.substr(0, stored.find('\0')) != raw) return false;
                }
                return true;
            });
    }
    if (!directory_) {
        throw ToolError("the archive's central directory reads two ways, so " + member.alias +
                        " is not extracted");
    }
    const auto entry = static_cast<std::size_t>(member.index);
    if (directory_->entries[entry].compressed_size != member.compressed_size) {
        throw ToolError(member.alias + " is damaged: its compressed size is unclear");
    }
    switch (CheckPlacement(file_.Get(), file_size_, *directory_, entry)) {
    case PlacementProblem::None: return;
    case PlacementProblem::BeyondEnd:
        throw ToolError(member.alias + " is damaged: it lies beyond the end of the archive");
    case PlacementProblem::NoLocalHeader:
        throw ToolError(member.alias + " is damaged: its local header is missing");
    case PlacementProblem::Overlaps:
        throw ToolError(member.alias + " overlaps another member of the archive (a ZIP bomb?)");
    }
}

void Archive::ReadWithLibzip(const Member& member, const MemberSink& sink) const
{
    zip_file_t* opened = zip_fopen_index(library_->handle, member.index, 0);
    if (opened == nullptr) {
        zip_error_t* error = zip_get_error(library_->handle);
        throw ToolError(ReadFailure(member, zip_error_code_zip(error), zip_error_strerror(error)));
    }
    LibzipFile file(opened);
    const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(ReadChunkSize);
    for (;;) {
        const zip_int64_t got = zip_fread(file.Get(), chunk.get(), ReadChunkSize);
        if (got == 0) break;
        if (got < 0) {
            zip_error_t* error = zip_file_get_error(file.Get());
            throw ToolError(
                ReadFailure(member, zip_error_code_zip(error), zip_error_strerror(error)));
        }
        sink(chunk.get(), static_cast<std::size_t>(got));
    }
}

void Archive::ReadLegacy(const Member& member, const MemberSink& sink) const
{
    zip_file_t* opened = zip_fopen_index(library_->handle, member.index, ZIP_FL_COMPRESSED);
    if (opened == nullptr) {
        zip_error_t* error = zip_get_error(library_->handle);
        throw ToolError(ReadFailure(member, zip_error_code_zip(error), zip_error_strerror(error)));
    }
    LibzipFile file(opened);
    // The placement check has made sure that the compressed bytes lie within the file.
    std::vector<std::uint8_t> compressed(static_cast<std::size_t>(member.compressed_size));
    std::size_t filled = 0;
    while (filled < compressed.size()) {
        const zip_int64_t got =
            zip_fread(file.Get(), compressed.data() + filled, compressed.size() - filled);
        if (got <= 0) {
            throw ToolError(member.alias + " is damaged: its compressed data is cut short");
        }
        filled += static_cast<std::size_t>(got);
    }
    const auto flags =
        directory_->entries[static_cast<std::size_t>(member.index)].general_purpose_flags;
    try {
        switch (member.method) {
        case ZIP_CM_SHRINK: Unshrink(compressed, member.size, sink); break;
        case ZIP_CM_IMPLODE: Explode(compressed, member.size, flags, sink); break;
        default: Unreduce(compressed, member.size, member.method - 1, sink); break;
        }
    } catch (const LegacyMethodError&) {
        throw ToolError(member.alias + " is damaged: its " + MethodName(member.method) +
                        " data does not decode");
    }
}
