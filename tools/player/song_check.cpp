// tools/player/song_check.cpp: a song's whole music read once before any sound.
#include "tools/player/song_check.h"

#include <adplug/silentopl.h>

#include <cstdio>

#include "tools/player/creative_song.h"
#include "tools/player/music_events.h"
#include "tools/player/song_player.h"

namespace {

using Seconds = std::chrono::duration<double>;

SongCheck CheckCreative(const SongFile& song)
{
    SongCheck check;
    const double ticks_per_second = song.creative.ticks_per_second;
    // The bounds are whole seconds, and so whole numbers of ticks.
    auto ticks_of = [&](std::chrono::seconds bound) {
        return static_cast<std::uint64_t>(bound.count()) * song.creative.ticks_per_second;
    };
    const std::uint64_t longest_delay_ticks = ticks_of(LongestDelay);
    const std::uint64_t longest_song_ticks = ticks_of(LongestSong);
    MusicReader reader(song.bytes, song.creative.music_offset);
    // The sequencer itself, following the keys alone, tells whether a key is held.
    CreativeSong keys(song);
    // The first delay is passed over, as the sequencer does: its form still counts.
    reader.ReadDelay();
    std::uint64_t ticks = 0;
    bool whole_event = false;
    std::uint64_t silence = 0; // the rests since the last time a key was held
    std::size_t silence_at = 0;
    while (!reader.Fault()) {
        const auto event = reader.ReadEvent();
        if (!event || event->EndOfTrack()) break;
        whole_event = true;
        keys.PlayEvent(*event);
        const std::size_t delay_at = reader.Position();
        const auto delay = reader.ReadDelay();
        if (!delay) break;
        if (*delay > longest_delay_ticks) {
            check.damage = "a delay of " + SpanText(Seconds(*delay / ticks_per_second)) +
                           " at offset " + HexOffset(delay_at) + ", longer than the " +
                           SpanText(LongestDelay) + " a song may rest";
            break;
        }
        if (keys.KeyHeld()) {
            silence = 0;
        } else {
            if (silence == 0) silence_at = delay_at;
            silence += *delay;
            if (silence > longest_delay_ticks) {
                check.damage = "no note sounds for " +
                               SpanText(Seconds(static_cast<double>(silence) / ticks_per_second)) +
                               " from offset " + HexOffset(silence_at) + ", longer than the " +
                               SpanText(LongestDelay) + " a song may rest";
                break;
            }
        }
        if (ticks + *delay > longest_song_ticks) {
            check.damage = "the song lasts longer than " + SpanText(LongestSong) +
                           ": it passes that at offset " + HexOffset(delay_at);
            break;
        }
        ticks += *delay;
    }
    if (const auto& fault = reader.Fault()) {
        // A song cut short plays what it has, as long as it has a whole event to play.
        if (fault->cut && whole_event)
            check.cut_at = fault->offset;
        else
            check.damage = fault->Text();
    }
    check.length = Seconds(static_cast<double>(ticks) / ticks_per_second);
    return check;
}

// A Macs Opera song has no stream of bytes to read alone: libadplug's player is run through it.
SongCheck CheckMacsOpera(const SongFile& song)
{
    SongCheck check;
    CSilentopl silent;
    auto player = MakeSongPlayer(song, silent);
    double seconds = 0;
    while (player->Update()) {
        seconds += 1.0 / player->RefreshHz();
        if (seconds > Seconds(LongestSong).count()) {
            check.damage = "the song does not end within " + SpanText(LongestSong);
            seconds = Seconds(LongestSong).count();
            break;
        }
    }
    check.length = Seconds(seconds);
    return check;
}

} // namespace

SongCheck CheckSong(const SongFile& song)
{
    return song.format == SongFormat::Creative ? CheckCreative(song) : CheckMacsOpera(song);
}

std::string SpanText(Seconds span)
{
    char text[48];
    const double seconds = span.count();
    if (seconds == 60)
        std::snprintf(text, sizeof text, "1 minute");
    else if (seconds == 3600)
        std::snprintf(text, sizeof text, "1 hour");
    else if (seconds < 120)
        std::snprintf(text, sizeof text, "%.0f seconds", seconds);
    else if (seconds < 7200)
        std::snprintf(text, sizeof text, "%.0f minutes", seconds / 60);
    else if (seconds < 172800)
        std::snprintf(text, sizeof text, "%.1f hours", seconds / 3600);
    else
        std::snprintf(text, sizeof text, "%.1f days", seconds / 86400);
    return text;
}
