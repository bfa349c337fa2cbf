// console/screen_image.cpp: screen image files (a 7-byte header, then bytes of screen memory)
// copied onto the console's cells.
#include "console/screen_image.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <vector>

#include "common/error_code.h"
#include "console/console.h"
#include "system/file_system.h"
#include "system/posix_errors.h"

namespace {

constexpr std::size_t HeaderBytes = 7;
// The console's cells in the host's memory: segment B800h, offsets 0 to 3,999.
constexpr std::uint32_t CellsAddress = 0xB800u * 16;

std::uint32_t Word(const std::array<char, HeaderBytes>& header, std::size_t at)
{
    return static_cast<std::uint8_t>(header[at]) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(header[at + 1])) << 8;
}

// Reads until into is full, the file ends or the host refuses.
ByteCount ReadFully(OpenFile& file, std::span<char> into)
{
    ByteCount total;
    while (total.count < into.size()) {
        const ByteCount part = file.Read(into.subspan(total.count));
        total.count += part.count;
        if (part.error != 0) {
            total.error = part.error;
            break;
        }
        if (part.count == 0) break;
    }
    return total;
}

[[noreturn]] void RaiseForRead(const ByteCount& read)
{
    Raise(read.error != 0 ? CodeForErrno(ErrnoContext::ImageRead, read.error)
                          : ErrorCode::BadFileMode);
}

} // namespace

ScreenImageLoader::ScreenImageLoader(Console& console, FileSystem& files,
                                     std::vector<std::string> data_directories)
    : console_(console), files_(files), data_directories_(std::move(data_directories))
{
}

void ScreenImageLoader::LoadScreenImage(std::string_view name)
{
    const std::unique_ptr<OpenFile> file = OpenImage(name);

    std::array<char, HeaderBytes> header{};
    const ByteCount header_read = ReadFully(*file, header);
    if (header_read.count < HeaderBytes) {
        // Closing a file that was only read cannot lose anything: a refusal is no news.
        [[maybe_unused]] const int closed = file->Close();
        RaiseForRead(header_read);
    }
    // The kind marker (byte 0) is not looked at.
    const std::uint32_t segment = Word(header, 1);
    const std::uint32_t offset = Word(header, 3);
    const std::uint32_t length = Word(header, 5);

    std::vector<char> data(length);
    const ByteCount data_read = ReadFully(*file, data);
    [[maybe_unused]] const int closed = file->Close(); // only read, as above

    // Bytes that land outside the console's cells are skipped: there is no other memory.
    ScreenModel& screen = console_.Screen();
    const std::uint32_t first_address = segment * 16 + offset;
    for (std::size_t i = 0; i < data_read.count; ++i) {
        const std::uint32_t address = first_address + static_cast<std::uint32_t>(i);
        if (address >= CellsAddress && address - CellsAddress < ScreenBytes) {
            screen.bytes[address - CellsAddress] = static_cast<std::uint8_t>(data[i]);
        }
    }
    if (data_read.count > 0) console_.Refresh();
    if (data_read.count < length) RaiseForRead(data_read);
}

// The working directory's own picture comes first, as a file there like any other: asked for
// once as named (TRUVONE1.PIC is its own alias, so no other entry holds that alias while it is
// there), then a bare name in each of the jukebox's data directories, as its companions are found
// beside it. So a screen costs a few opens and never a listing, however full the working
// directory is. Only where the jukebox has no picture of that name is the working directory
// read for it by alias or real name, in any case. A name with a directory is taken as it stands.
std::unique_ptr<OpenFile> ScreenImageLoader::OpenImage(std::string_view name)
{
    const auto refused = [](int error) { Raise(CodeForErrno(ErrnoContext::ImageOpen, error)); };
    OpenResult opened = files_.Open(name, OpenMode::Read);
    if (opened.file) return std::move(opened.file);
    if (opened.error != ENOENT) refused(opened.error);
    if (SplitName(name).directory.empty()) {
        for (const std::string& directory : data_directories_) {
            opened = files_.Open(JoinPath(directory, name), OpenMode::Read);
            if (opened.file) return std::move(opened.file);
            if (opened.error != ENOENT && opened.error != ENOTDIR) refused(opened.error);
        }
    }

    const Lookup lookup = LookUp(files_, name);
    if (lookup.error != 0) refused(lookup.error);
    if (lookup.entry) {
        opened = files_.Open(lookup.path, OpenMode::Read);
        if (!opened.file) refused(opened.error);
        return std::move(opened.file);
    }
    Raise(ErrorCode::FileNotFound);
}
