// console/screen_dump.cpp: each shown screen written to a file as well.
#include "console/screen_dump.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr char Magic[4] = {'J', 'B', 'S', 'D'};

} // namespace

ScreenDump::ScreenDump(Display& shown_on, std::string path)
    : shown_on_(shown_on), path_(std::move(path)), temporary_path_(path_ + ".tmp")
{
}

void ScreenDump::Show(const ScreenModel& screen, CursorState cursor)
{
    shown_on_.Show(screen, cursor);
    std::array<char, ScreenDumpHeaderBytes + ScreenBytes> bytes{};
    std::copy(std::begin(Magic), std::end(Magic), bytes.begin());
    bytes[4] = static_cast<char>(cursor.row);
    bytes[5] = static_cast<char>(cursor.column);
    bytes[6] = cursor.visible ? 1 : 0;
    std::copy(screen.bytes.begin(), screen.bytes.end(), bytes.begin() + ScreenDumpHeaderBytes);
    {
        std::ofstream file(temporary_path_, std::ios::binary | std::ios::trunc);
        if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return;
    }
    std::error_code ignored;
    std::filesystem::rename(temporary_path_, path_, ignored);
}

std::optional<ScreenDumpContents> ReadScreenDump(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::array<char, ScreenDumpHeaderBytes + ScreenBytes> bytes{};
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
    if (!std::equal(std::begin(Magic), std::end(Magic), bytes.begin())) return std::nullopt;
    ScreenDumpContents contents{};
    contents.cursor = {bytes[4], bytes[5], bytes[6] != 0};
    std::copy(bytes.begin() + ScreenDumpHeaderBytes, bytes.end(), contents.screen.bytes.begin());
    return contents;
}
