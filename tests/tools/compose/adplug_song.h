// tests/tools/compose/adplug_song.h: composed songs played by libadplug's own CMF player.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The length libadplug's CcmfPlayer gives the song, or nothing when it does not load it.
std::optional<double> AdplugSeconds(const std::vector<std::uint8_t>& song);

// The song rendered by the library's emulator: mono samples at SampleRate.
constexpr int SampleRate = 22050;
std::vector<std::int16_t> AdplugRender(const std::vector<std::uint8_t>& song);
