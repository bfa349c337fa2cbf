// tools/player/wav_writer.h: 16-bit stereo PCM into a WAV file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

class WavWriter {
public:
    // Creates (or replaces) the file; throws ToolError when it cannot.
    WavWriter(const std::filesystem::path& path, int rate_hz);
    ~WavWriter(); // closes the file if Finish was not reached
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Interleaved samples, left first.
    void Append(std::span<const std::int16_t> stereo);
    // Fills in the sizes and closes the file; throws ToolError when the data did not all land.
    void Finish();

private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    int rate_hz_ = 0;
    std::uint64_t data_bytes_ = 0;
};
