// tools/player/song_check.h: a song's whole music read once before any sound: the first fault
// that makes it unplayable, and how long it plays.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "tools/player/song_file.h"

// The bounds past which a song is refused as damaged rather than played: no real song rests
// for more than a minute between two events, or falls silent for longer (its rests added up
// while no key is held), or lasts more than an hour.
constexpr auto LongestDelay = std::chrono::minutes(1);
constexpr auto LongestSong = std::chrono::hours(1);

struct SongCheck {
    // One sentence, "undefined status byte F4 at offset 0x8B", when the song is damaged.
    std::optional<std::string> damage;
    // Where a Creative song's data ends inside an event or a delay number, when it is cut short
    // after a whole event: it plays up to that event, and is not damaged.
    std::optional<std::size_t> cut_at;
    // How long the song plays: to its end, up to the cut, or up to the damage.
    std::chrono::duration<double> length{};
};

// Reads a Creative song's events with the sequencer's own reader and plays them through the
// sequencer, following its keys alone, to see when keys are held; runs a Macs Opera song on a
// silent chip, never longer than LongestSong. Throws ToolError when the player for the song
// cannot be set up.
SongCheck CheckSong(const SongFile& song);

// "1 minute", "3.5 hours", "12.4 days": a span of time for a message.
std::string SpanText(std::chrono::duration<double> span);
