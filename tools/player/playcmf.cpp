// tools/player/playcmf.cpp: playcmf's command line: play songs, render them, or describe them.
#include "tools/player/playcmf.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/printable_text.h"
#include "common/tool_error.h"
#include "system/file_system.h"
#include "system/posix_file_system.h"
#include "tools/player/audio_device.h"
#include "tools/player/command_line.h"
#include "tools/player/live_play.h"
#include "tools/player/loaded_song.h"
#include "tools/player/render_songs.h"
#include "tools/player/song_check.h"
#include "tools/player/song_display.h"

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
        songs.push_back({Printable(WithExtension(name)), std::move(file), std::move(check)});
    }
    if (options.info) {
        bool damaged = false;
        for (const LoadedSong& song : songs) {
            if (&song != &songs.front()) std::fputs("\n", out);
            ShowInfo(song.file, song.shown, song.check, out);
            damaged = damaged || song.check.damage;
        }
        return damaged ? ExitFailure : ExitSuccess;
    }
    // Every song is read whole before the first one sounds.
    for (const LoadedSong& song : songs)
        if (song.check.damage) throw ToolError(song.shown + ": " + *song.check.damage);
    if (options.wav_path || options.opl_log_path)
        RenderSongs(songs, options, out, err);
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
