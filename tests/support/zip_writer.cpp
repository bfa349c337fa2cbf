// tests/support/zip_writer.cpp: small ZIP archives for tests, written with libzip.
#include "tests/support/zip_writer.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::uint32_t RegularFileMode = 0100644;
// libzip writes nothing at all for an archive without members: this is the end record alone.
constexpr char EmptyArchive[22] = {'P', 'K', 5, 6};
constexpr std::uint32_t DirectoryMode = 040755;

bool IsDirectoryName(std::string_view name)
{
    return !name.empty() && name.back() == '/';
}

[[noreturn]] void Refuse(zip_t* archive, const std::string& what)
{
    std::string reason = what + ": " + zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error("WriteZip: " + reason);
}

std::int32_t LibzipMethod(ZipMethod method)
{
    switch (method) {
    case ZipMethod::Stored: return ZIP_CM_STORE;
    case ZipMethod::Deflated: return ZIP_CM_DEFLATE;
    case ZipMethod::Bzip2: return ZIP_CM_BZIP2;
    }
    return ZIP_CM_DEFLATE;
}

// Adds every entry to an archive opened for writing; the entries must outlive zip_close.
void AddEntries(zip_t* archive, const std::vector<ZipEntry>& entries)
{
    for (const auto& entry : entries) {
        zip_int64_t index = -1;
        if (IsDirectoryName(entry.name)) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_GUESS);
        } else {
            zip_source_t* source =
                zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            if (source == nullptr) Refuse(archive, entry.name);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
            if (index < 0) zip_source_free(source);
        }
        if (index < 0) Refuse(archive, entry.name);
        const auto at = static_cast<zip_uint64_t>(index);
        const ZipDate& date = entry.date;
        const auto dos_time = static_cast<zip_uint16_t>((date.hour << 11) | (date.minute << 5));
        const auto dos_date =
            static_cast<zip_uint16_t>(((date.year - 1980) << 9) | (date.month << 5) | date.day);
        if (zip_set_file_compression(archive, at, LibzipMethod(entry.method), 0) != 0 ||
            zip_file_set_dostime(archive, at, dos_time, dos_date, 0) != 0 ||
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                             entry.unix_mode << 16) != 0) {
            Refuse(archive, entry.name);
        }
    }
}

} // namespace

ZipEntry::ZipEntry(std::string entry_name, std::string_view bytes, ZipMethod how)
    : name(std::move(entry_name)), data(bytes), method(how),
      unix_mode(IsDirectoryName(name) ? DirectoryMode : RegularFileMode)
{
}

ZipEntry::ZipEntry(std::string entry_name, std::span<const std::uint8_t> bytes, ZipMethod how)
    : ZipEntry(std::move(entry_name),
               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), how)
{
}

void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries)
{
    if (entries.empty()) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(EmptyArchive, sizeof EmptyArchive);
        if (!file.flush()) throw std::runtime_error("WriteZip: cannot write " + path.string());
        return;
    }
    int error_code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error_code);
    if (archive == nullptr) {
        throw std::runtime_error("WriteZip: cannot create " + path.string() + " (libzip error " +
                                 std::to_string(error_code) + ")");
    }
    AddEntries(archive, entries);
    if (zip_close(archive) != 0) Refuse(archive, path.string());
}

std::string ZipBytes(const std::vector<ZipEntry>& entries)
{
    if (entries.empty()) return std::string(EmptyArchive, sizeof EmptyArchive);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) throw std::runtime_error("ZipBytes: no buffer");
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(target);
        throw std::runtime_error("ZipBytes: cannot open the buffer");
    }
    zip_source_keep(target); // the archive's close frees it otherwise, bytes and all
    AddEntries(archive, entries);
    if (zip_close(archive) != 0) {
        zip_source_free(target);
        throw std::runtime_error("ZipBytes: cannot write the archive");
    }
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> owned(target, zip_source_free);
    zip_stat_t stat;
    if (zip_source_stat(target, &stat) != 0 || zip_source_open(target) != 0) {
        throw std::runtime_error("ZipBytes: cannot read the archive back");
    }
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t count = zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    if (count < 0 || static_cast<std::size_t>(count) != bytes.size()) {
        throw std::runtime_error("ZipBytes: short read of the archive");
    }
    return bytes;
}
