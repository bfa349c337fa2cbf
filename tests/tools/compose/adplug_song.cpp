// tests/tools/compose/adplug_song.cpp: loads a song into CcmfPlayer through a temporary file.
#include "tests/tools/compose/adplug_song.h"

#include <adplug/cmf.h>
#include <adplug/emuopl.h>
#include <adplug/fprovide.h>
#include <adplug/silentopl.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/work_area.h"

namespace {

// The library reads songs from files only; this one is removed again when the player is done.
class SongFile {
public:
    explicit SongFile(const std::vector<std::uint8_t>& song)
    {
        area_.Write("SONG.CMF", std::string(song.begin(), song.end()));
    }
    std::string Path() const { return (area_.Path() / "SONG.CMF").string(); }

private:
    WorkArea area_;
};

} // namespace

std::optional<double> AdplugSeconds(const std::vector<std::uint8_t>& song)
{
    const SongFile file(song);
    CSilentopl opl;
    CcmfPlayer player(&opl);
    if (!player.load(file.Path(), CProvider_Filesystem())) return std::nullopt;
    CPlayer& base = player;
    return static_cast<double>(base.songlength()) / 1000.0;
}

std::vector<std::int16_t> AdplugRender(const std::vector<std::uint8_t>& song)
{
    const SongFile file(song);
    CEmuopl opl(SampleRate, true, false);
    CcmfPlayer player(&opl);
    std::vector<std::int16_t> samples;
    if (!player.load(file.Path(), CProvider_Filesystem())) return samples;
    double owed = 0;
    while (player.update()) {
        owed += SampleRate / player.getrefresh();
        const auto count = static_cast<std::size_t>(owed);
        owed -= static_cast<double>(count);
        const std::size_t at = samples.size();
        samples.resize(at + count);
        opl.update(samples.data() + at, static_cast<int>(count));
    }
    return samples;
}
