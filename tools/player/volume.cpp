// tools/player/volume.cpp: the level the sound is played at.
#include "tools/player/volume.h"

#include <algorithm>
#include <charconv>
#include <cmath>

Volume Volume::Decibels(int decibels)
{
    Volume volume;
    volume.decibels_ = std::clamp(decibels, LowestDecibels, HighestDecibels);
    return volume;
}

Volume Volume::Muted()
{
    Volume volume;
    volume.muted_ = true;
    volume.decibels_ = LowestDecibels;
    return volume;
}

std::optional<Volume> Volume::Named(std::string_view text)
{
    if (text == "mute") return Muted();
    int decibels = 0;
    const char* end = text.data() + text.size();
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, decibels);
    if (begin == end || error != std::errc() || stop != end) return std::nullopt;
    if (decibels < LowestDecibels || decibels > HighestDecibels) return std::nullopt;
    return Decibels(decibels);
}

Volume Volume::Louder() const
{
    if (muted_) return Decibels(LowestDecibels);
    return Decibels(decibels_ + StepDecibels);
}

Volume Volume::Softer() const
{
    if (muted_ || decibels_ - StepDecibels < LowestDecibels) return Muted();
    return Decibels(decibels_ - StepDecibels);
}

std::string Volume::Text() const
{
    if (muted_) return "muted";
    return (decibels_ > 0 ? "+" : "") + std::to_string(decibels_) + " dB";
}

void Volume::Apply(std::span<std::int16_t> samples) const
{
    if (muted_) {
        std::fill(samples.begin(), samples.end(), std::int16_t{0});
        return;
    }
    if (decibels_ == 0) return;
    const float gain = std::pow(10.0f, static_cast<float>(decibels_) / 20.0f);
    for (std::int16_t& sample : samples) {
        const float scaled = std::nearbyint(static_cast<float>(sample) * gain);
        sample = static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    }
}
