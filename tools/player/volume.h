// tools/player/volume.h: the level the sound is played at, in steps of 2 dB from -40 dB to
// +6 dB, or muted; the samples scaled by it saturate at the 16-bit limits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class Volume {
public:
    static constexpr int LowestDecibels = -40;
    static constexpr int HighestDecibels = 6;
    static constexpr int StepDecibels = 2;

    Volume() = default;
    // A whole number of decibels from LowestDecibels to HighestDecibels.
    static Volume Decibels(int decibels);
    static Volume Muted();
    // "-12", "6", "0" or "mute", as --volume takes it; nothing for anything else.
    static std::optional<Volume> Named(std::string_view text);

    // One step up (muted: back to the lowest level) or down (below the lowest: muted); at the
    // top, up stays where it is.
    Volume Louder() const;
    Volume Softer() const;

    bool IsMuted() const { return muted_; }
    int InDecibels() const { return decibels_; }
    // "0 dB", "-12 dB", "+6 dB", "muted".
    std::string Text() const;

    // Scales the samples in place; nothing changes at 0 dB.
    void Apply(std::span<std::int16_t> samples) const;

private:
    int decibels_ = 0;
    bool muted_ = false;
};
