// tools/player/wav_writer.cpp: 16-bit PCM into a WAV file or down standard output.
#include "tools/player/wav_writer.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "common/printable_text.h"
#include "common/tool_error.h"

namespace {

constexpr int BytesPerSample = 2;
constexpr std::size_t HeaderBytes = 44;
constexpr std::uint64_t RiffSizeBeyondData = HeaderBytes - 8; // the RIFF size counts from byte 8

void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int index = 0; index < bytes; ++index)
        at[index] = static_cast<std::uint8_t>(value >> (8 * index));
}

std::array<std::uint8_t, HeaderBytes> Header(int rate_hz, int channels, std::uint32_t data_bytes)
{
    std::array<std::uint8_t, HeaderBytes> header{};
    std::memcpy(header.data(), "RIFF", 4);
    PutLittleEndian(header.data() + 4, static_cast<std::uint32_t>(RiffSizeBeyondData) + data_bytes,
                    4);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    PutLittleEndian(header.data() + 16, 16, 4); // the format chunk's size
    PutLittleEndian(header.data() + 20, 1, 2);  // PCM
    PutLittleEndian(header.data() + 22, static_cast<std::uint32_t>(channels), 2);
    PutLittleEndian(header.data() + 24, static_cast<std::uint32_t>(rate_hz), 4);
    PutLittleEndian(header.data() + 28,
                    static_cast<std::uint32_t>(rate_hz * channels * BytesPerSample), 4);
    PutLittleEndian(header.data() + 32, static_cast<std::uint32_t>(channels * BytesPerSample), 2);
    PutLittleEndian(header.data() + 34, 8 * BytesPerSample, 2);
    std::memcpy(header.data() + 36, "data", 4);
    PutLittleEndian(header.data() + 40, data_bytes, 4);
    return header;
}

} // namespace

std::uint64_t WavWriter::MostFrames(int channels)
{
    const std::uint64_t most_data = std::numeric_limits<std::uint32_t>::max() - RiffSizeBeyondData;
    return most_data / (static_cast<std::uint64_t>(channels) * BytesPerSample);
}

WavWriter::WavWriter(const std::string& path, int rate_hz, int channels, std::uint64_t frames)
    : path_(path == "-" ? "standard output" : Printable(path)), to_standard_output_(path == "-")
{
    if (frames > MostFrames(channels))
        throw ToolError("the sound would take " +
                        std::to_string(frames * channels * BytesPerSample / (1024 * 1024)) +
                        " MiB, more than the 4 GiB a WAV file can hold");
    data_bytes_expected_ = frames * static_cast<std::uint64_t>(channels) * BytesPerSample;
    file_ = to_standard_output_ ? stdout : std::fopen(path.c_str(), "wb");
    if (!file_) Fail(errno);
    const auto header = Header(rate_hz, channels, static_cast<std::uint32_t>(data_bytes_expected_));
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) Fail(errno);
}

WavWriter::~WavWriter()
{
    if (file_ && !to_standard_output_) std::fclose(file_);
}

void WavWriter::Fail(int error) const
{
    throw ToolError("cannot write " + path_ + ": " + std::strerror(error));
}

void WavWriter::Append(std::span<const std::int16_t> samples)
{
    std::vector<std::uint8_t> bytes(samples.size() * BytesPerSample);
    for (std::size_t index = 0; index < samples.size(); ++index)
        PutLittleEndian(bytes.data() + BytesPerSample * index,
                        static_cast<std::uint16_t>(samples[index]), BytesPerSample);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail(errno);
    data_bytes_ += bytes.size();
}

void WavWriter::Finish()
{
    if (data_bytes_ != data_bytes_expected_)
        throw ToolError("the sound for " + path_ + " came out " + std::to_string(data_bytes_) +
                        " bytes long, not the " + std::to_string(data_bytes_expected_) +
                        " its header says");
    std::FILE* file = file_;
    file_ = nullptr;
    const int status = to_standard_output_ ? std::fflush(file) : std::fclose(file);
    if (status != 0) Fail(errno);
}
