// tools/player/register_image.cpp: the chip's registers as the song's writes left them.
#include "tools/player/register_image.h"

namespace {

// The key-on registers of the nine channels, and the rhythm register with the drums' keys.
constexpr int FirstKeyOn = 0xB0;
constexpr int LastKeyOn = 0xB8;
constexpr int RhythmRegister = 0xBD;

bool SetsKeys(int reg)
{
    return (reg >= FirstKeyOn && reg <= LastKeyOn) || reg == RhythmRegister;
}

} // namespace

void RegisterImage::write(int reg, int val)
{
    registers_[static_cast<std::size_t>(reg & 0xFF)] = static_cast<std::uint8_t>(val);
    if (chip_) chip_->write(reg, val);
}

void RegisterImage::init()
{
    registers_.fill(0);
    if (chip_) chip_->init();
}

void RegisterImage::WriteTo(Copl& chip)
{
    chip_ = &chip;
    chip.init();
    // A reset chip holds zero everywhere: only what differs is written.
    for (int pass = 0; pass < 2; ++pass) {
        for (int reg = 1; reg < 256; ++reg) {
            const std::uint8_t value = registers_[static_cast<std::size_t>(reg)];
            if (value != 0 && SetsKeys(reg) == (pass == 1)) chip.write(reg, value);
        }
    }
}
