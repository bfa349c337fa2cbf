// tools/player/chip_resampler.cpp: the chip's frames at another rate, through libsoxr.
#include "tools/player/chip_resampler.h"

#include <soxr.h>

#include <string>

#include "common/tool_error.h"
#include "tools/player/opl_emulators.h"

namespace {

constexpr unsigned Channels = 2;

} // namespace

// libsoxr's high quality: 20-bit precision, a linear-phase filter flat to within 0.01 dB up to
// 91.3% of the lower rate's half and at least 120 dB down from the half on.
const std::string_view ChipResampler::Quality = "libsoxr, high quality";

ChipResampler::ChipResampler(int output_rate_hz)
{
    // 16-bit in and out, rounded without dither: the same song always gives the same samples.
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // Coefficients interpolated as they are used, where a table of them would take longer to
    // make than the first sound takes to come: the same filter, at a tenth of a percent of a
    // core more.
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    runtime.flags |= SOXR_COEF_INTERP_HIGH;
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(ChipRateHz, output_rate_hz, Channels, &error, &io, &quality, &runtime);
    if (error || !soxr_) {
        soxr_delete(soxr_);
        throw ToolError("cannot resample to " + std::to_string(output_rate_hz) +
                        " Hz: " + std::string(error ? error : "libsoxr refused"));
    }
}

ChipResampler::~ChipResampler()
{
    soxr_delete(soxr_);
}

ChipResampler::Step ChipResampler::Process(std::span<const std::int16_t> chip,
                                           std::span<std::int16_t> out)
{
    Step step;
    soxr_process(soxr_, chip.data(), chip.size() / Channels, &step.frames_taken, out.data(),
                 out.size() / Channels, &step.frames_made);
    return step;
}

std::size_t ChipResampler::Drain(std::span<std::int16_t> out)
{
    std::size_t made = 0;
    soxr_process(soxr_, nullptr, 0, nullptr, out.data(), out.size() / Channels, &made);
    return made;
}
