// tests/tools/player/player_test_support.cpp: what the player's tests share.
#include "tests/tools/player/player_test_support.h"

#include <adplug/silentopl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "tests/support/work_area.h"
#include "tools/player/opl_log.h"
#include "tools/player/song_player.h"
#include "tools/player/song_renderer.h"

// Lets the tests observe the player in two ways: in process, by playing a parsed song into a
// silent chip whose log is collected in memory, and from outside, by running the built program in
// a given directory. The other helpers turn what comes back into values a test can compare, such
// as WAV samples, line counts or the first line that differs. The helpers keep no state between
// calls.
std::string OplLogOf(const SongFile& song)
{
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    if (!out) throw std::runtime_error("open_memstream failed");
    {
        // This block destroys the player, then the log, then the chip, all before the stream
        // closes, so nothing can write to a closed stream.
        CSilentopl chip;
        OplLog log(chip, out);
        auto player = MakeSongPlayer(song, log);
        PlayThrough(*player, std::chrono::hours(1), [&](double hz) { log.Refresh(hz); });
    }
    // The stream sets text and length reliably only once flushed or closed, so the copy comes
    // after this. The buffer is then the caller's to free.
    std::fclose(out);
    std::string result(text, length);
    std::free(text);
    return result;
}

std::string FirstDifference(const std::vector<std::string>& got,
                            const std::vector<std::string>& expected)
{
    for (std::size_t index = 0; index < std::max(got.size(), expected.size()); ++index) {
        const std::string a = index < got.size() ? got[index] : "<end>";
        const std::string b = index < expected.size() ? expected[index] : "<end>";
        if (a != b)
            return "line " + std::to_string(index + 1) + ": got \"" + a + "\", expected \"" + b +
                   "\"";
    }
    return "";
}

std::filesystem::path SharedSongs()
{
    if (MissingCorpusParts({"cmf"})) return {};
    return SharedCorpus() / "cmf";
}

std::filesystem::path PlayerProgram()
{
    return BinDir() / "playcmf";
}

ProgramRun RunPlayer(const std::filesystem::path& directory,
                     const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, std::optional<std::string> input)
{
    std::vector<std::string> entries = {"SDL_AUDIODRIVER=dummy"};
    // The caller's entries follow the default, so a SDL_AUDIODRIVER of their own comes after the
    // dummy one.
    entries.insert(entries.end(), environment.begin(), environment.end());
    return RunProgram({.program = PlayerProgram(),
                       .arguments = arguments,
                       .directory = directory,
                       .environment = entries,
                       .input = std::move(input)});
}

std::vector<std::int16_t> WavSamples(const std::string& wav)
{
    // The files of playcmf have the 44-byte canonical header: RIFF, fmt, data.
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(36, 4, "data") != 0)
        throw std::runtime_error("not a canonical WAV file");
    // The division drops an odd last byte: 47 bytes of file give one sample.
    std::vector<std::int16_t> samples((wav.size() - 44) / 2);
    std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
    return samples;
}

std::string AsText(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

std::size_t LineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}
