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

#include "common/command_line.h"
#include "common/printable_text.h"
#include "common/tool_error.h"
#include "system/exit_cleanup.h"
#include "system/file_system.h"
#include "system/posix_file_system.h"
#include "tools/player/audio_device.h"
#include "tools/player/command_line.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/opl_log.h"
#include "tools/player/song_check.h"
#include "tools/player/song_player.h"
#include "tools/player/song_renderer.h"
#include "tools/player/stop_keys.h"
#include "tools/player/wav_writer.h"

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

std::string WithExtension(const std::string& name)
{
    return HasExtension(name) ? name : name + ".CMF";
}

// "2:23" for 143.3 seconds.
std::string MinutesAndSeconds(Seconds time)
{
    const auto whole = static_cast<long>(std::floor(time.count()));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// How many cells the progress bar has.
constexpr int ProgressCells = 30;

// The elapsed and the total time on one line beside a progress bar, redrawn in place when the
// second or the bar changes.
class StatusLine {
public:
    StatusLine(std::FILE* out, Seconds total)
        : out_(out), total_seconds_(total.count()), total_(MinutesAndSeconds(total))
    {
    }
    ~StatusLine()
    {
        if (shown_ >= 0) std::fputs("\n", out_);
        std::fflush(out_);
    }
    void Show(Seconds elapsed)
    {
        const auto second = static_cast<long>(std::floor(elapsed.count()));
        const double done =
            total_seconds_ > 0 ? std::min(1.0, elapsed.count() / total_seconds_) : 1;
        const int cells = static_cast<int>(done * ProgressCells);
        if (second == shown_ && cells == cells_shown_) return;
        shown_ = second;
        cells_shown_ = cells;
        const std::string bar = std::string(static_cast<std::size_t>(cells), '#') +
                                std::string(static_cast<std::size_t>(ProgressCells - cells), '-');
        std::fprintf(out_, "\r  %s / %s  [%s] ", MinutesAndSeconds(elapsed).c_str(), total_.c_str(),
                     bar.c_str());
        std::fflush(out_);
    }

private:
    std::FILE* out_;
    double total_seconds_;
    std::string total_;
    long shown_ = -1;
    int cells_shown_ = -1;
};

void ShowHeader(const SongFile& song, const std::string& name, bool more_to_come, std::FILE* out)
{
    std::fprintf(out, "Playing %s (%s)\n", Printable(name).c_str(), FormatName(song.format));
    if (!song.title.empty()) std::fprintf(out, "  Title:    %s\n", song.title.c_str());
    if (!song.composer.empty()) std::fprintf(out, "  Composer: %s\n", song.composer.c_str());
    if (!song.remarks.empty()) std::fprintf(out, "  Remarks:  %s\n", song.remarks.c_str());
    std::fputs(more_to_come ? "  Esc goes on with the next song; q stops them all.\n"
                            : "  Esc or q stops.\n",
               out);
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

void ShowInfo(const SongFile& song, const std::string& name, const SongCheck& check, std::FILE* out)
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
    if (check.damage) std::fprintf(out, "Damaged:     %s\n", check.damage->c_str());
    std::fprintf(out, "Length:      %s (%.1f s)%s\n", MinutesAndSeconds(check.length).c_str(),
                 check.length.count(), check.damage ? " up to the damage" : "");
}

// A song to play: its name as given and as shown, its bytes and the verdict on its music.
struct Song {
    std::string shown;
    SongFile file;
    SongCheck check;
};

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

// Each frame's two samples as one, their mean.
std::size_t MixToMono(std::span<const std::int16_t> stereo, std::span<std::int16_t> mono,
                      std::size_t frames)
{
    for (std::size_t frame = 0; frame < frames; ++frame)
        mono[frame] = static_cast<std::int16_t>((stereo[2 * frame] + stereo[2 * frame + 1]) / 2);
    return frames;
}

// The frames a render of the song gives, found without a chip: the renderer's timing alone.
std::uint64_t FramesOf(const SongFile& song, const PlayerOptions& options)
{
    CSilentopl silent;
    auto player = MakeSongPlayer(song, silent);
    SongRenderer renderer(*player, silent, options.rate_hz, options.max_length);
    std::vector<std::int16_t> buffer(2 * 4096);
    while (!renderer.Ended())
        renderer.Render(buffer);
    return renderer.FramesRendered();
}

// --wav and --opl-log: the songs at the machine's pace, without a sound device, one after the
// other into one file.
void Render(const std::vector<Song>& songs, const PlayerOptions& options, std::FILE* out,
            std::FILE* err)
{
    const int channels = options.mono ? 1 : 2;
    std::optional<WavWriter> wav;
    const bool wav_to_output = options.wav_path && *options.wav_path == "-";
    if (wav_to_output && isatty(STDOUT_FILENO))
        throw ToolError("standard output is a terminal: --wav - wants a pipe or a file");
    if (options.wav_path) {
        // The header's sizes come first, so the length is found before any sound.
        std::uint64_t frames = 0;
        for (const Song& song : songs)
            frames += FramesOf(song.file, options);
        wav.emplace(*options.wav_path, options.rate_hz, channels,
                    frames * static_cast<std::uint64_t>(options.loops));
    }
    std::unique_ptr<Copl> chip;
    if (wav)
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
    std::function<void(double)> after_update;
    if (log) after_update = [&](double hz) { log->Refresh(hz); };

    Seconds length{};
    std::vector<std::int16_t> stereo(2 * 4096), mono(4096);
    for (int pass = 0; pass < options.loops; ++pass) {
        for (const Song& song : songs) {
            auto player = MakeSongPlayer(song.file, opl);
            if (!wav) {
                length += PlayThrough(*player, options.max_length, after_update);
                continue;
            }
            SongRenderer renderer(*player, opl, options.rate_hz, options.max_length, after_update);
            while (!renderer.Ended()) {
                const std::size_t frames = renderer.Render(stereo);
                if (channels == 1)
                    wav->Append(std::span(mono).first(MixToMono(stereo, mono, frames)));
                else
                    wav->Append(std::span(stereo).first(2 * frames));
            }
            length += Seconds(static_cast<double>(renderer.FramesRendered()) / options.rate_hz);
        }
    }
    if (wav) wav->Finish();
    if (log_file && (std::fflush(log_file.get()) != 0 || std::ferror(log_file.get())))
        throw ToolError("cannot write " + Printable(*options.opl_log_path) + ": " +
                        std::strerror(errno));
    if (options.quiet) return;
    // Standard output may be carrying the sound itself.
    std::FILE* told = wav_to_output ? err : out;
    std::string what = songs.size() == 1 ? "the song" : std::to_string(songs.size()) + " songs";
    if (options.loops > 1) what += ", " + std::to_string(options.loops) + " times over,";
    if (wav)
        std::fprintf(told, "Rendered %s of %s to %s (%d Hz, %s, %s)\n",
                     MinutesAndSeconds(length).c_str(), what.c_str(),
                     wav_to_output ? "standard output" : Printable(*options.wav_path).c_str(),
                     options.rate_hz, channels == 1 ? "mono" : "stereo",
                     std::string(OplEmulatorName(options.emulator)).c_str());
    if (options.opl_log_path)
        std::fprintf(told, "Logged %s of %s to %s\n", MinutesAndSeconds(length).c_str(),
                     what.c_str(), Printable(*options.opl_log_path).c_str());
}

// Waits for the song's end or a stop key, redrawing the elapsed time. ended and elapsed tell
// the song's clock; wake_fd, if not -1, becomes readable at the end.
StopKeys::Stop WaitForEnd(StopKeys& keys, StatusLine* status, const std::function<bool()>& ended,
                          const std::function<Seconds()>& elapsed, int wake_fd,
                          std::optional<StopKeys::Clock::time_point> end_time = std::nullopt)
{
    for (;;) {
        if (status) status->Show(elapsed());
        if (ended()) return StopKeys::Stop::None;
        auto until = StopKeys::Clock::now() + (status ? DisplayTick : QuietTick);
        if (end_time) until = std::min(until, *end_time);
        if (const auto stop = keys.WaitUntil(until, wake_fd); stop != StopKeys::Stop::None)
            return stop;
    }
}

// The songs in real time, one after another.
class LivePlayer {
public:
    LivePlayer(const PlayerOptions& options, std::FILE* out, std::FILE* err)
        : options_(options), out_(out), err_(err), keys_(STDIN_FILENO, ProcessExitCleanup())
    {
        settings_.rate_hz = options.rate_hz;
        settings_.channels = options.mono ? 1 : 2;
        settings_.buffer_frames = options.buffer_frames;
        settings_.driver = options.driver;
        settings_.device = options.device;
    }

    // On the sound device, or timed silently without one. Says whether a key stopped it, and
    // how far.
    StopKeys::Stop Play(const Song& song, bool more_to_come)
    {
        auto chip = MakeOplEmulator(options_.emulator, options_.rate_hz);
        auto player = MakeSongPlayer(song.file, *chip);
        SongRenderer renderer(*player, *chip, options_.rate_hz, options_.max_length);
        std::vector<std::int16_t> stereo;
        FrameSource source = [&](std::span<std::int16_t> samples) {
            return renderer.Render(samples);
        };
        if (options_.mono) {
            source = [&](std::span<std::int16_t> samples) {
                if (stereo.size() < 2 * samples.size()) stereo.resize(2 * samples.size());
                return MixToMono(stereo, samples,
                                 renderer.Render(std::span(stereo).first(2 * samples.size())));
            };
        }
        auto opened = AudioDevice::Open(settings_, source);
        // Under /Q too: a jukebox user who hears nothing sees why, as the player's output.
        if (!opened.device && !told_no_device_) {
            std::fprintf(err_, "playcmf: no sound device (%s): the song is timed silently\n",
                         Printable(opened.why_not).c_str());
            std::fflush(err_);
            told_no_device_ = true;
        }
        const Seconds length = std::min(song.check.length, options_.max_length);
        std::optional<StatusLine> status;
        if (!options_.quiet) {
            ShowHeader(song.file, song.shown, more_to_come, out_);
            status.emplace(out_, length);
        }
        StatusLine* shown = status ? &*status : nullptr;

        if (!opened.device) {
            const auto start = StopKeys::Clock::now();
            const auto end = start + std::chrono::duration_cast<StopKeys::Clock::duration>(length);
            return WaitForEnd(
                keys_, shown, [&] { return StopKeys::Clock::now() >= end; },
                [&] { return std::min(Seconds(StopKeys::Clock::now() - start), length); }, -1, end);
        }
        AudioDevice& device = *opened.device;
        device.Start();
        const auto stop = WaitForEnd(
            keys_, shown, [&] { return device.SourceEnded(); },
            [&] { return Seconds(static_cast<double>(device.FramesPlayed()) / options_.rate_hz); },
            device.EndFd());
        if (device.SourceEnded()) device.Drain();
        return stop;
    }

private:
    const PlayerOptions& options_;
    std::FILE* out_;
    std::FILE* err_;
    StopKeys keys_;
    AudioSettings settings_;
    bool told_no_device_ = false;
};

void PlayLive(const std::vector<Song>& songs, const PlayerOptions& options, std::FILE* out,
              std::FILE* err)
{
    LivePlayer live(options, out, err);
    for (int pass = 0; options.loop_forever || pass < options.loops; ++pass) {
        for (const Song& song : songs) {
            const bool last =
                !options.loop_forever && pass + 1 == options.loops && &song == &songs.back();
            if (live.Play(song, !last) == StopKeys::Stop::AllSongs) return;
        }
    }
}

void PrintNames(const std::vector<std::string>& names, std::FILE* out)
{
    for (const auto& name : names)
        std::fprintf(out, "%s\n", Printable(name).c_str());
}

int Run(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    const PlayerOptions options = ParseCommandLine(arguments);
    if (options.help) return PrintAnswer("playcmf", UsageText(), out, err);
    if (options.version) return PrintAnswer("playcmf", VersionText("playcmf"), out, err);
    if (options.driver == "list") PrintNames(AudioDrivers(), out);
    if (options.device == "list") {
        AudioSettings settings;
        if (options.driver != "list") settings.driver = options.driver;
        PrintNames(AudioDevices(settings), out);
    }
    if (options.Lists()) return ExitSuccess;

    std::vector<Song> songs;
    for (const std::string& name : options.songs) {
        SongFile file = LoadSong(name);
        SongCheck check = CheckSong(file);
        songs.push_back({Printable(WithExtension(name)), std::move(file), std::move(check)});
    }
    if (options.info) {
        bool damaged = false;
        for (const Song& song : songs) {
            if (&song != &songs.front()) std::fputs("\n", out);
            ShowInfo(song.file, song.shown, song.check, out);
            damaged = damaged || song.check.damage;
        }
        return damaged ? ExitFailure : ExitSuccess;
    }
    // Every song is read whole before the first one sounds.
    for (const Song& song : songs)
        if (song.check.damage) throw ToolError(song.shown + ": " + *song.check.damage);
    if (options.wav_path || options.opl_log_path)
        Render(songs, options, out, err);
    else
        PlayLive(songs, options, out, err);
    return ExitSuccess;
}

} // namespace

SongFile LoadSong(const std::string& name)
{
    const std::string wanted = WithExtension(name);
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
        return RunTool("playcmf", PlayerUsage, err, [&] { return Run(arguments, out, err); });
    } catch (const std::bad_alloc&) {
        std::fputs("playcmf: out of memory\n", err);
    }
    return ExitFailure;
}
