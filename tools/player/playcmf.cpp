// tools/player/playcmf.cpp: playcmf's command line: play songs, render them, or describe them.
#include "tools/player/playcmf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/printable_text.h"
#include "common/tool_error.h"
#include "console/posix_terminal.h"
#include "system/file_system.h"
#include "system/posix_file_system.h"
#include "system/unique_fd.h"
#include "tools/player/audio_device.h"
#include "tools/player/command_line.h"
#include "tools/player/live_play.h"
#include "tools/player/loaded_song.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/render_songs.h"
#include "tools/player/song_check.h"
#include "tools/player/song_display.h"
#include "tools/player/song_renderer.h"

namespace {

bool HasExtension(std::string_view name)
{
    const auto last_part = name.find_last_of("/\\");
    const std::string_view last =
        last_part == std::string_view::npos ? name : name.substr(last_part + 1);
    return last.find('.') != std::string_view::npos;
}

// The song's file name as the user means it: ".CMF" added to a name without an extension.
std::string WithExtension(const std::string& name)
{
    return HasExtension(name) ? name : name + ".CMF";
}

// The song named "-" is read from standard input.
constexpr std::string_view StandardInputName = "-";

// How a song is named in what playcmf shows and says of it.
std::string ShownName(const std::string& name)
{
    return name == StandardInputName ? "standard input" : Printable(WithExtension(name));
}

// The bytes of a song from standard input, which a person at a terminal could not type.
std::vector<std::uint8_t> ReadStandardInput(const std::string& shown)
{
    if (IsTerminal(fileno(stdin))) throw ToolError(shown + ": is a terminal, not a song");
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stdin);
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (bytes.size() > MaximumSongBytes)
            throw ToolError(shown + ": the file is too large for a song");
        if (got < chunk.size()) break;
    }
    if (std::ferror(stdin)) throw ToolError(shown + ": cannot read it: " + std::strerror(errno));
    return bytes;
}

// The bytes of the song file the name leads to.
std::vector<std::uint8_t> ReadSongFile(const std::string& name, const std::string& shown)
{
    PosixFileSystem files;
    const Lookup lookup = LookUp(files, WithExtension(name));
    if (lookup.error != 0)
        throw ToolError(shown + ": cannot read its directory: " + std::strerror(lookup.error));
    if (!lookup.entry) throw ToolError(shown + ": there is no such song");
    if (lookup.entry->kind == EntryKind::Directory)
        throw ToolError(shown + ": is a directory, not a song");
    // A named pipe or a device is refused as what it is, not as a permission it lacks.
    if (lookup.entry->kind == EntryKind::Other)
        throw ToolError(shown + ": is not a regular file, not a song");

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
    return bytes;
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
    if (options.list_emulators) {
        for (const auto& info : OplEmulators())
            std::fprintf(out, "%.*s\n", static_cast<int>(info.name.size()), info.name.data());
    }
    if (options.driver == "list") PrintNames(AudioDrivers(), out);
    if (options.device == "list") {
        AudioSettings settings;
        if (options.driver != "list") settings.driver = options.driver;
        const std::vector<std::string> devices = AudioDevices(settings);
        // An empty list is told, so that it is not taken for a listing that did not run.
        if (devices.empty()) {
            std::fprintf(err, "playcmf: the audio driver %s names no sound devices\n",
                         Printable(CurrentAudioDriver()).c_str());
        }
        PrintNames(devices, out);
    }
    if (options.Lists()) return ExitSuccess;

    std::vector<LoadedSong> songs;
    for (const std::string& name : options.songs) {
        SongFile file = LoadSong(name);
        SongCheck check = CheckSong(file);
        songs.push_back({ShownName(name), std::move(file), std::move(check)});
    }
    if (options.info) {
        bool damaged = false;
        for (const LoadedSong& song : songs) {
            if (&song != &songs.front()) std::fputs("\n", out);
            ShowInfo(song.file, song.shown, song.check, out);
            std::fprintf(out, "Sound:       %s\n", SoundDescription(options.rate_hz).c_str());
            damaged = damaged || song.check.damage;
        }
        return damaged ? ExitFailure : ExitSuccess;
    }
    // Every song is read whole before the first one sounds.
    for (const LoadedSong& song : songs)
        if (song.check.damage) throw ToolError(song.shown + ": " + *song.check.damage);
    if (!options.quiet)
        for (const LoadedSong& song : songs)
            ShowCutNotice(song.shown, song.check, err);
    if (options.wav_path || options.opl_log_path) {
        RenderSongs(songs, options, out, err);
        return ExitSuccess;
    }
    // Standard input held a song: the keys come from the terminal, when there is one.
    UniqueFd terminal;
    const bool song_from_input = std::find(options.songs.begin(), options.songs.end(),
                                           StandardInputName) != options.songs.end();
    if (song_from_input) terminal = OpenControllingTerminal();
    PlayLive(songs, options, song_from_input ? terminal.Get() : fileno(stdin), out, err);
    return ExitSuccess;
}

} // namespace

SongFile LoadSong(const std::string& name)
{
    const std::string shown = ShownName(name);
    std::vector<std::uint8_t> bytes =
        name == StandardInputName ? ReadStandardInput(shown) : ReadSongFile(name, shown);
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
