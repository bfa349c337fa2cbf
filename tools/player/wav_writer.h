// tools/player/wav_writer.h: 16-bit PCM into a WAV file or down standard output, its header's
// sizes exact from the start, so that a reader of a pipe knows the length before the sound.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

class WavWriter {
public:
    // The most frames a WAV file of that many channels can count in its 32-bit sizes.
    static std::uint64_t MostFrames(int channels);

    // Creates (or replaces) the file, or writes to standard output for "-", and writes the
    // header for exactly `frames` frames; throws ToolError when it cannot, or when that many
    // frames do not fit a WAV file.
    WavWriter(const std::string& path, int rate_hz, int channels, std::uint64_t frames);
    ~WavWriter(); // closes the file if Finish was not reached
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Interleaved samples, left first for stereo.
    void Append(std::span<const std::int16_t> samples);
    // Closes the file (or flushes standard output); throws ToolError when the data did not all
    // land, or when it is not the length the header promised.
    void Finish();

private:
    [[noreturn]] void Fail(int error) const;

    std::string path_;
    std::FILE* file_ = nullptr;
    bool to_standard_output_ = false;
    std::uint64_t data_bytes_expected_ = 0;
    std::uint64_t data_bytes_ = 0;
};
