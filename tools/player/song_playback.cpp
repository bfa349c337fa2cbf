// tools/player/song_playback.cpp: one song as live play sounds it, with jumps and the chip's
// state for the view.
#include "tools/player/song_playback.h"

#include <adplug/opl.h>

#include <algorithm>

#include "tools/player/register_image.h"
#include "tools/player/song_player.h"
#include "tools/player/song_renderer.h"

struct SongPlayback::Song {
    explicit Song(Copl* chip) : image(chip) {}
    // The player writes to the image, which passes the writes on to the chip once attached.
    RegisterImage image;
    std::unique_ptr<SongPlayer> player;
    std::unique_ptr<SongRenderer> renderer;
};

SongPlayback::SongPlayback(const SongFile& song, Copl& chip, int rate_hz,
                           std::chrono::duration<double> cap, int channels)
    : song_(song), chip_(chip), rate_hz_(rate_hz), cap_(cap), channels_(channels),
      stereo_(channels == 1 ? 2 * MonoPartFrames : 0)
{
    // From the start the writes go straight to the chip, as a render to a file has them.
    now_ = std::make_unique<Song>(&chip_);
    now_->player = MakeSongPlayer(song_, now_->image);
    now_->renderer = std::make_unique<SongRenderer>(*now_->player, chip_, rate_hz_, cap_);
}

SongPlayback::~SongPlayback() = default;

std::unique_ptr<SongPlayback::Song> SongPlayback::Replay(std::uint64_t frame) const
{
    auto song = std::make_unique<Song>(nullptr);
    song->player = MakeSongPlayer(song_, song->image);
    song->renderer = std::make_unique<SongRenderer>(*song->player, chip_, rate_hz_, cap_);
    song->renderer->SkipTo(frame);
    return song;
}

std::size_t SongPlayback::Render(std::span<std::int16_t> samples)
{
    const std::lock_guard lock(mutex_);
    std::size_t frames = 0;
    if (channels_ == 1) {
        // In parts of a stereo buffer made beforehand: nothing from the heap on the device's
        // thread.
        while (frames < samples.size()) {
            const std::size_t part = std::min(samples.size() - frames, MonoPartFrames);
            const std::size_t got = now_->renderer->Render(std::span(stereo_).first(2 * part));
            frames += MixToMono(stereo_, samples.subspan(frames), got);
            if (got < part) break;
        }
    } else {
        frames = now_->renderer->Render(samples);
    }
    volume_.Apply(samples.first(frames * static_cast<std::size_t>(channels_)));
    position_.store(now_->renderer->FramesRendered());
    if (now_->renderer->Ended()) ended_.store(true);
    return frames;
}

void SongPlayback::AdvanceTo(std::uint64_t frame)
{
    const std::lock_guard lock(mutex_);
    if (frame > now_->renderer->FramesRendered()) now_->renderer->SkipTo(frame);
    position_.store(now_->renderer->FramesRendered());
    if (now_->renderer->Ended()) ended_.store(true);
}

void SongPlayback::Seek(std::uint64_t frame)
{
    // The replay runs beside the song that sounds; only the change of chip waits for it.
    auto song = Replay(frame);
    const std::lock_guard lock(mutex_);
    song->image.WriteTo(chip_);
    now_.swap(song);
    position_.store(now_->renderer->FramesRendered());
    ended_.store(now_->renderer->Ended());
}

void SongPlayback::SetVolume(Volume volume)
{
    const std::lock_guard lock(mutex_);
    volume_ = volume;
}

Volume SongPlayback::CurrentVolume() const
{
    const std::lock_guard lock(mutex_);
    return volume_;
}

ChipState SongPlayback::State()
{
    const std::lock_guard lock(mutex_);
    ChipState state;
    state.registers = now_->image.Registers();
    for (std::size_t voice = 0; voice < state.instruments.size(); ++voice)
        state.instruments[voice] = now_->player->VoiceInstrument(static_cast<int>(voice));
    if (VoiceMeter* meter = VoiceMeterOf(chip_)) state.levels = meter->TakeLevels();
    return state;
}
