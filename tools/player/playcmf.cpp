// tools/player/playcmf.cpp: playcmf's command line: play a song, render it, or describe it.
#include "tools/player/playcmf.h"

#include <adplug/silentopl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/printable_text.h"
#include "common/tool_error.h"
#include "system/exit_cleanup.h"
#include "system/file_system.h"
#include "system/posix_file_system.h"
#include "tools/player/audio_device.h"
#include "tools/player/command_line.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/opl_log.h"
#include "tools/player/song_player.h"
#include "tools/player/song_renderer.h"
#include "tools/player/stop_keys.h"
#include "tools/player/wav_writer.h"

#ifndef JUKEBOX_VERSION
#define JUKEBOX_VERSION "unknown"
#endif

namespace {

using Seconds = std::chrono::duration<double>;

// How often the elapsed time is redrawn, and how long a wait lasts at most without it.
constexpr auto DisplayTick = std::chrono::milliseconds(250);
constexpr auto QuietTick = std::chrono::seconds(1);

bool HasExtension(std::string_view name)
{
    const auto last_part = name.find_last_of("/\\");
    const std::string_view last =
        last_part == std::string_view::npos ? name : name.substr(last_part + 1);
    return last.find('.') != std::string_view::npos;
}

// "2:23" for 143.3 seconds.
std::string MinutesAndSeconds(Seconds time)
{
    const auto whole = static_cast<long>(std::floor(time.count()));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// The elapsed and the total time on one line, redrawn in place when the second changes.
class StatusLine {
public:
    StatusLine(std::FILE* out, Seconds total) : out_(out), total_(MinutesAndSeconds(total)) {}
    ~StatusLine()
    {
        if (shown_ >= 0) std::fputs("\n", out_);
        std::fflush(out_);
    }
    void Show(Seconds elapsed)
    {
        const auto second = static_cast<long>(std::floor(elapsed.count()));
        if (second == shown_) return;
        shown_ = second;
        std::fprintf(out_, "\r  %s / %s ", MinutesAndSeconds(elapsed).c_str(), total_.c_str());
        std::fflush(out_);
    }

private:
    std::FILE* out_;
    std::string total_;
    long shown_ = -1;
};

void ShowHeader(const SongFile& song, const std::string& name, std::FILE* out)
{
    std::fprintf(out, "Playing %s (%s)\n", Printable(name).c_str(), FormatName(song.format));
    if (!song.title.empty()) std::fprintf(out, "  Title:    %s\n", song.title.c_str());
    if (!song.composer.empty()) std::fprintf(out, "  Composer: %s\n", song.composer.c_str());
    if (!song.remarks.empty()) std::fprintf(out, "  Remarks:  %s\n", song.remarks.c_str());
    std::fputs("  Esc or q stops.\n", out);
    std::fflush(out);
}

std::string ChannelList(const std::uint8_t (&in_use)[16])
{
    std::string list;
    for (int channel = 0; channel < 16; ++channel) {
        if (!in_use[channel]) continue;
        if (!list.empty()) list += ' ';
        list += std::to_string(channel + 1);
    }
    return list.empty() ? "none" : list;
}

void ShowInfo(const SongFile& song, const std::string& name, Seconds length, std::FILE* out)
{
    auto text_or_none = [](const std::string& text) {
        return text.empty() ? "(none)" : text.c_str();
    };
    std::fprintf(out, "File:        %s\n", Printable(name).c_str());
    if (song.format == SongFormat::Creative) {
        const CreativeHeader& header = song.creative;
        std::fprintf(out, "Format:      %s, version %d.%d\n", FormatName(song.format),
                     header.version_major, header.version_minor);
        std::fprintf(out, "Title:       %s\n", text_or_none(song.title));
        std::fprintf(out, "Composer:    %s\n", text_or_none(song.composer));
        std::fprintf(out, "Remarks:     %s\n", text_or_none(song.remarks));
        std::fprintf(out, "Instruments: %d\n", header.instrument_count);
        std::fprintf(out, "Clock:       %d ticks a second, %d ticks a quarter note\n",
                     header.ticks_per_second, header.ticks_per_quarter);
        if (header.version_minor > 0) std::fprintf(out, "Tempo:       %d\n", header.tempo);
        std::fprintf(out, "Channels:    %s\n", ChannelList(header.channels_in_use).c_str());
    } else {
        const MacsOperaHeader& header = song.macs_opera;
        std::fprintf(out, "Format:      %s\n", FormatName(song.format));
        std::fprintf(out, "Instruments: %d\n", header.instrument_count);
        std::fprintf(out, "Patterns:    %d, %d in the order list\n", header.pattern_count,
                     header.order_count);
        std::fprintf(out, "Speed:       %d (%.2f rows a second)\n", header.speed,
                     18.2 / (1 << (header.speed - 1)));
        std::fprintf(out, "Rhythm mode: %s\n", header.rhythm_mode ? "on" : "off");
    }
    std::fprintf(out, "Length:      %s (%.1f s)\n", MinutesAndSeconds(length).c_str(),
                 length.count());
}

// A file for the OPL log, closed on every way out.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

OwnedFile CreateTextFile(const std::string& path)
{
    OwnedFile file(std::fopen(path.c_str(), "w"));
    if (!file) throw ToolError("cannot write " + Printable(path) + ": " + std::strerror(errno));
    return file;
}

// --wav and --opl-log: the song at the machine's pace, without a sound device.
void Render(const SongFile& song, const PlayerOptions& options, std::FILE* out)
{
    std::unique_ptr<Copl> chip;
    if (options.wav_path)
        chip = MakeOplEmulator(options.emulator, options.rate_hz);
    else
        chip = std::make_unique<CSilentopl>();
    OwnedFile log_file;
    std::unique_ptr<OplLog> log;
    if (options.opl_log_path) {
        log_file = CreateTextFile(*options.opl_log_path);
        log = std::make_unique<OplLog>(*chip, log_file.get());
    }
    Copl& opl = log ? static_cast<Copl&>(*log) : *chip;
    auto player = MakeSongPlayer(song, opl);
    std::function<void(double)> after_update;
    if (log) after_update = [&](double hz) { log->Refresh(hz); };

    Seconds length{};
    if (options.wav_path) {
        WavWriter wav(*options.wav_path, options.rate_hz);
        SongRenderer renderer(*player, opl, options.rate_hz, options.max_length, after_update);
        std::vector<std::int16_t> buffer(2 * 4096);
        while (!renderer.Ended()) {
            const std::size_t frames = renderer.Render(buffer);
            wav.Append(std::span(buffer).first(2 * frames));
        }
        wav.Finish();
        length = Seconds(static_cast<double>(renderer.FramesRendered()) / options.rate_hz);
    } else {
        length = PlayThrough(*player, options.max_length, after_update);
    }
    if (log_file && (std::fflush(log_file.get()) != 0 || std::ferror(log_file.get())))
        throw ToolError("cannot write " + Printable(*options.opl_log_path) + ": " +
                        std::strerror(errno));
    if (!options.quiet) {
        if (options.wav_path)
            std::fprintf(out, "Rendered %s of the song to %s (%d Hz, %s)\n",
                         MinutesAndSeconds(length).c_str(), Printable(*options.wav_path).c_str(),
                         options.rate_hz, std::string(OplEmulatorName(options.emulator)).c_str());
        if (options.opl_log_path)
            std::fprintf(out, "Logged %s of the song to %s\n", MinutesAndSeconds(length).c_str(),
                         Printable(*options.opl_log_path).c_str());
    }
}

// Waits for the song's end or a stop key, redrawing the elapsed time. ended and elapsed tell
// the song's clock; wake_fd, if not -1, becomes readable at the end.
void WaitForEnd(StopKeys& keys, StatusLine* status, const std::function<bool()>& ended,
                const std::function<Seconds()>& elapsed, int wake_fd,
                std::optional<StopKeys::Clock::time_point> end_time = std::nullopt)
{
    for (;;) {
        if (status) status->Show(elapsed());
        if (ended()) return;
        auto until = StopKeys::Clock::now() + (status ? DisplayTick : QuietTick);
        if (end_time) until = std::min(until, *end_time);
        if (keys.WaitUntil(until, wake_fd)) return;
    }
}

// The song in real time on the default sound device, or timed silently without one.
void PlayLive(const SongFile& song, const std::string& name, const PlayerOptions& options,
              std::FILE* out, std::FILE* err)
{
    StopKeys keys(STDIN_FILENO, ProcessExitCleanup());
    auto chip = MakeOplEmulator(options.emulator, options.rate_hz);
    auto player = MakeSongPlayer(song, *chip);
    SongRenderer renderer(*player, *chip, options.rate_hz, options.max_length);
    auto opened = AudioDevice::Open(
        options.rate_hz, [&](std::span<std::int16_t> stereo) { return renderer.Render(stereo); });

    if (!opened.device && !options.quiet) {
        std::fprintf(err, "playcmf: no sound device (%s): the song is timed silently\n",
                     Printable(opened.why_not).c_str());
        std::fflush(err);
    }
    std::optional<StatusLine> status;
    std::optional<Seconds> length;
    if (!options.quiet || !opened.device) length = SongLength(song, options.max_length);
    if (!options.quiet) {
        ShowHeader(song, name, out);
        status.emplace(out, *length);
    }

    if (!opened.device) {
        const auto start = StopKeys::Clock::now();
        const auto end = start + std::chrono::duration_cast<StopKeys::Clock::duration>(*length);
        WaitForEnd(
            keys, status ? &*status : nullptr, [&] { return StopKeys::Clock::now() >= end; },
            [&] { return std::min(Seconds(StopKeys::Clock::now() - start), *length); }, -1, end);
        return;
    }

    AudioDevice& device = *opened.device;
    device.Start();
    WaitForEnd(
        keys, status ? &*status : nullptr, [&] { return device.SourceEnded(); },
        [&] { return Seconds(static_cast<double>(device.FramesPlayed()) / options.rate_hz); },
        device.EndFd());
    if (device.SourceEnded()) device.Drain();
}

void Run(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    const PlayerOptions options = ParseCommandLine(arguments);
    if (options.help) {
        std::fputs(UsageText().c_str(), out);
        return;
    }
    if (options.version) {
        std::fprintf(out, "playcmf %s\n", JUKEBOX_VERSION);
        return;
    }
    const SongFile song = LoadSong(options.song);
    if (options.info)
        ShowInfo(song, options.song, SongLength(song, options.max_length), out);
    else if (options.wav_path || options.opl_log_path)
        Render(song, options, out);
    else
        PlayLive(song, options.song, options, out, err);
}

} // namespace

SongFile LoadSong(const std::string& name)
{
    const std::string wanted = HasExtension(name) ? name : name + ".CMF";
    const std::string shown = Printable(wanted);
    PosixFileSystem files;
    const Lookup lookup = LookUp(files, wanted);
    if (lookup.error != 0)
        throw ToolError(shown + ": cannot read its directory: " + std::strerror(lookup.error));
    if (!lookup.entry) throw ToolError(shown + ": there is no such song");
    if (lookup.entry->kind == EntryKind::Directory)
        throw ToolError(shown + ": is a directory, not a song");

    OpenResult opened = files.Open(lookup.path, OpenMode::Read);
    if (!opened.file) throw ToolError(shown + ": cannot open it: " + std::strerror(opened.error));
    std::vector<std::uint8_t> bytes;
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const ByteCount got = opened.file->Read(chunk);
        if (got.error != 0)
            throw ToolError(shown + ": cannot read it: " + std::strerror(got.error));
        if (got.count == 0) break;
        bytes.insert(bytes.end(), chunk.begin(),
                     chunk.begin() + static_cast<std::ptrdiff_t>(got.count));
        if (bytes.size() > MaximumSongBytes)
            throw ToolError(shown + ": the file is too large for a song");
    }
    try {
        return ParseSong(std::move(bytes));
    } catch (const ToolError& error) {
        throw ToolError(shown + ": " + error.what());
    }
}

int RunPlaycmf(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    try {
        Run(arguments, out, err);
        return 0;
    } catch (const ToolError& error) {
        std::fprintf(err, "playcmf: %s\n", error.what());
    } catch (const std::bad_alloc&) {
        std::fputs("playcmf: out of memory\n", err);
    }
    return 1;
}
