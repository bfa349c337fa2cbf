// tools/player/register_image.h: what the OPL chip's registers hold, as the song's writes left
// them: kept beside the chip while a song plays, and built alone, without a chip, to jump.
#pragma once

#include <adplug/opl.h>

#include <array>
#include <cstdint>

class RegisterImage final : public Copl {
public:
    // Writes reach the chip too while one is attached.
    explicit RegisterImage(Copl* chip = nullptr) : chip_(chip) {}

    void write(int reg, int val) override;
    void init() override;
    void update(short* buf, int samples) override
    {
        if (chip_) chip_->update(buf, samples);
    }

    const std::array<std::uint8_t, 256>& Registers() const { return registers_; }

    // Resets the chip and writes the image to it, so that it holds what the song's writes would
    // have left there: the settings first, the key-on of each channel and the drums last, so
    // that held notes start their envelopes from the registers. The chip is attached from then on.
    void WriteTo(Copl& chip);

private:
    Copl* chip_;
    std::array<std::uint8_t, 256> registers_{};
};
