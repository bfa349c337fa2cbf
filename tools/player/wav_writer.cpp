// tools/player/wav_writer.cpp: 16-bit stereo PCM into a WAV file.
#include "tools/player/wav_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/tool_error.h"

namespace {

constexpr int Channels = 2;
constexpr int BytesPerSample = 2;
constexpr std::size_t HeaderBytes = 44;

void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int index = 0; index < bytes; ++index)
        at[index] = static_cast<std::uint8_t>(value >> (8 * index));
}

std::array<std::uint8_t, HeaderBytes> Header(int rate_hz, std::uint32_t data_bytes)
{
    std::array<std::uint8_t, HeaderBytes> header{};
    std::memcpy(header.data(), "RIFF", 4);
    PutLittleEndian(header.data() + 4, 36 + data_bytes, 4);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    PutLittleEndian(header.data() + 16, 16, 4); // the format chunk's size
    PutLittleEndian(header.data() + 20, 1, 2);  // PCM
    PutLittleEndian(header.data() + 22, Channels, 2);
    PutLittleEndian(header.data() + 24, static_cast<std::uint32_t>(rate_hz), 4);
    PutLittleEndian(header.data() + 28,
                    static_cast<std::uint32_t>(rate_hz) * Channels * BytesPerSample, 4);
    PutLittleEndian(header.data() + 32, Channels * BytesPerSample, 2);
    PutLittleEndian(header.data() + 34, 8 * BytesPerSample, 2);
    std::memcpy(header.data() + 36, "data", 4);
    PutLittleEndian(header.data() + 40, data_bytes, 4);
    return header;
}

[[noreturn]] void Fail(const std::filesystem::path& path, int error)
{
    throw ToolError("cannot write " + path.string() + ": " + std::strerror(error));
}

} // namespace

WavWriter::WavWriter(const std::filesystem::path& path, int rate_hz) : path_(path)
{
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) Fail(path_, errno);
    const auto header = Header(rate_hz, 0);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) Fail(path_, errno);
    rate_hz_ = rate_hz;
}

WavWriter::~WavWriter()
{
    if (file_) std::fclose(file_);
}

void WavWriter::Append(std::span<const std::int16_t> stereo)
{
    std::vector<std::uint8_t> bytes(stereo.size() * BytesPerSample);
    for (std::size_t index = 0; index < stereo.size(); ++index)
        PutLittleEndian(bytes.data() + BytesPerSample * index,
                        static_cast<std::uint16_t>(stereo[index]), BytesPerSample);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail(path_, errno);
    data_bytes_ += bytes.size();
}

void WavWriter::Finish()
{
    // A WAV file counts its bytes in 32 bits; the player's cap keeps songs far below that.
    const auto data_bytes = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(data_bytes_, std::numeric_limits<std::uint32_t>::max() - 36));
    const auto header = Header(rate_hz_, data_bytes);
    if (std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), file_) != header.size())
        Fail(path_, errno);
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) Fail(path_, errno);
}
