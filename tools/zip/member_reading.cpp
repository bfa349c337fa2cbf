// tools/zip/member_reading.cpp: one member's bytes read out of the archive, checked before
// (kind, method, size, placement), while (damage) and after (length, CRC-32).
#include "tools/zip/archive.h"

#include <zip.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/zip/archive_library.h"
#include "tools/zip/compression_methods.h"
#include "tools/zip/legacy_methods.h"
#include "tools/zip/tool_error.h"

namespace {

constexpr std::size_t ReadChunkSize = 64 * 1024;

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
