// tests/support/zip_writer.h: small ZIP archives for tests, written with libzip:
// WriteZip(path, {{"JAZZ.CMF", bytes}, {"music/", ""}, ...}).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ZipMethod { Stored, Deflated, Bzip2 };

// The date and time every member carries unless told otherwise: 1992-03-14 12:00 (local time).
struct ZipDate {
    int year = 1992, month = 3, day = 14, hour = 12, minute = 0;
};

struct ZipEntry {
    ZipEntry(std::string entry_name, std::string_view bytes, ZipMethod how = ZipMethod::Deflated);
    ZipEntry(std::string entry_name, std::span<const std::uint8_t> bytes,
             ZipMethod how = ZipMethod::Deflated);

    std::string name; // a name ending in '/' is a directory entry (its data must be empty)
    std::string data;
    ZipMethod method;
    // File type and permission bits, kept as a Unix-made member's external attributes.
    std::uint32_t unix_mode;
    ZipDate date;
};

// Writes the archive, replacing a file of that name; throws std::runtime_error when libzip refuses.
void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// The same archive as bytes.
std::string ZipBytes(const std::vector<ZipEntry>& entries);
