// tools/player/chip_resampler.h: the chip's 16-bit stereo frames at its own rate turned into
// frames at another rate, as a stream, by libsoxr's band-limited resampler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct soxr;

class ChipResampler {
public:
    // What the resampler is set to, as playcmf tells it.
    static const std::string_view Quality;

    // From the chip's rate to output_rate_hz, two channels; throws ToolError when libsoxr
    // refuses.
    explicit ChipResampler(int output_rate_hz);
    ~ChipResampler();
    ChipResampler(const ChipResampler&) = delete;
    ChipResampler& operator=(const ChipResampler&) = delete;

    struct Step {
        std::size_t frames_taken = 0; // from the front of the chip's frames
        std::size_t frames_made = 0;  // at the front of the output
    };
    // Takes what it can of the chip's frames and gives what output it has, at most what fits.
    Step Process(std::span<const std::int16_t> chip, std::span<std::int16_t> out);
    // After the chip's last frame: the output still held, the chip taken as silent from there.
    // Gives the frames made; 0 once all is out.
    std::size_t Drain(std::span<std::int16_t> out);

private:
    soxr* soxr_ = nullptr;
};
