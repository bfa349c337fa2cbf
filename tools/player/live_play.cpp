// tools/player/live_play.cpp: the songs in real time on the sound device, with the keys of
// standalone play (pause, jumps, volume) and the live view of the chip's voices.
#include "tools/player/live_play.h"

#include <adplug/opl.h>
#include <adplug/silentopl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <span>

#include "common/printable_text.h"
#include "console/posix_terminal.h"
#include "console/terminal_codes.h"
#include "system/exit_cleanup.h"
#include "tools/player/audio_device.h"
#include "tools/player/live_view.h"
#include "tools/player/opl_emulators.h"
#include "tools/player/song_display.h"
#include "tools/player/song_playback.h"
#include "tools/player/stop_keys.h"
#include "tools/player/voice_rows.h"

namespace {

using Seconds = std::chrono::duration<double>;
using Clock = StopKeys::Clock;

// How often the display is redrawn, and how long a wait lasts at most without one. The view
// moves with the sound; paused, only a key or a change of the window wakes the player.
constexpr auto ViewTick = std::chrono::milliseconds(40);
constexpr auto DisplayTick = std::chrono::milliseconds(250);
constexpr auto QuietTick = std::chrono::seconds(1);
constexpr auto PausedTick = std::chrono::seconds(60);

constexpr auto ShortJump = std::chrono::seconds(5);
constexpr auto LongJump = std::chrono::seconds(30);

// The keys of standalone play, as the key decoder gives them.
const std::string SpaceKey = " ";
const std::string LeftKey = std::string(1, '\0') + 'K';
const std::string RightKey = std::string(1, '\0') + 'M';
const std::string PageUpKey = std::string(1, '\0') + 'I';
const std::string PageDownKey = std::string(1, '\0') + 'Q';
const std::string HomeKey = std::string(1, '\0') + 'G';

// The song's clock without a sound device: the wall clock since the last start or jump,
// stopped while paused.
class SilentClock {
public:
    explicit SilentClock(int rate_hz) : rate_hz_(rate_hz), since_(Clock::now()) {}

    std::uint64_t Frame() const
    {
        if (paused_) return frame_;
        const Seconds running = Clock::now() - since_;
        return frame_ + static_cast<std::uint64_t>(running.count() * rate_hz_);
    }
    void Pause()
    {
        frame_ = Frame();
        paused_ = true;
    }
    void Resume()
    {
        since_ = Clock::now();
        paused_ = false;
    }
    void JumpTo(std::uint64_t frame)
    {
        frame_ = frame;
        since_ = Clock::now();
    }
    // When the clock reaches the frame, if it runs.
    Clock::time_point TimeOf(std::uint64_t frame) const
    {
        const std::uint64_t now = Frame();
        const double seconds = frame > now ? static_cast<double>(frame - now) / rate_hz_ : 0.0;
        return Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
    }

private:
    int rate_hz_;
    Clock::time_point since_;
    std::uint64_t frame_ = 0;
    bool paused_ = false;
};

// The songs in real time, one after another.
class LivePlayer {
public:
    LivePlayer(const PlayerOptions& options, int keys_fd, std::FILE* out, std::FILE* err)
        : options_(options), out_(out), err_(err), out_is_terminal_(IsTerminal(fileno(out))),
          keys_(keys_fd, ProcessExitCleanup()), terminal_(keys_fd, fileno(out)),
          volume_(options.volume)
    {
        settings_.rate_hz = options.rate_hz;
        settings_.channels = options.mono ? 1 : 2;
        settings_.buffer_frames = options.buffer_frames;
        settings_.driver = options.driver;
        settings_.device = options.device;
        // Standalone, the keys do more than stop, and a big enough terminal shows the view.
        if (options.quiet) return;
        keys_.KeepOtherKeys();
        view_wanted_ = keys_.Watching() && out_is_terminal_ && LiveView::Fits(terminal_.Size());
    }

    // On the sound device, or timed silently without one. Says whether a key stopped it, and
    // how far.
    StopKeys::Stop Play(const LoadedSong& song, bool more_to_come)
    {
        std::unique_ptr<Copl> chip;
        std::optional<SongPlayback> playback;
        FrameSource sound;
        auto opened = AudioDevice::Open(
            settings_, [&](std::span<std::int16_t> samples) { return sound(samples); });
        // Under /Q too: a jukebox user who hears nothing sees why, as the player's output. There
        // it stands on the playback screen after the now-playing text, where 21 columns are left
        // inside the frame: the short form, without the library's reason.
        if (!opened.device && !told_no_device_) {
            if (options_.quiet)
                std::fputs("playcmf: no sound\n", err_);
            else
                std::fprintf(err_, "playcmf: no sound device (%s): the song is timed silently\n",
                             Printable(opened.why_not).c_str());
            std::fflush(err_);
            told_no_device_ = true;
        }
        // Taken after that notice, which stays on the terminal's own screen, and is repeated
        // in the view.
        if (view_wanted_ && !view_) {
            view_.emplace(terminal_, TerminfoTerminalCodes(nullptr, fileno(out_), false),
                          fileno(out_), ProcessExitCleanup());
            keys_.WakeOn(terminal_.WindowChangeFd());
        }
        silent_ = !opened.device;
        // Timed silently, the song's updates still run, for the view, on a chip that makes no
        // sound. With a device the frames are made at the rate it runs at, straight from the
        // chip's.
        if (opened.device)
            chip = MakeOplEmulator(options_.emulator);
        else
            chip = std::make_unique<CSilentopl>();
        const int rate_hz = opened.device ? opened.device->RateHz() : options_.rate_hz;
        playback.emplace(song.file, *chip, rate_hz, options_.max_length, settings_.channels);
        playback->SetVolume(volume_);
        sound = LiveSource(*playback);
        song_ = &song;
        more_to_come_ = more_to_come;
        length_ = std::min(song.check.length, options_.max_length);
        std::optional<StatusLine> status;
        if (!options_.quiet && !out_is_terminal_) {
            // A pipe or a file keeps one line a song: no redrawn progress in a log.
            ShowSummary(song.file, song.shown, length_, out_);
        } else if (!options_.quiet && !view_) {
            // No keys offered where none are read: input that is no terminal, or a job in the
            // background.
            ShowHeader(song.file, song.shown, more_to_come, keys_.Watching(), true, out_);
            status.emplace(out_, length_);
        }
        AudioDevice* device = opened.device.get();
        SilentClock clock(rate_hz);
        const auto last_frame = static_cast<std::uint64_t>(length_.count() * rate_hz);
        paused_ = false;
        bool jumped_out = false;
        if (device) device->Start();
        for (;;) {
            if (!device && !paused_) playback->AdvanceTo(std::min(clock.Frame(), last_frame));
            const bool ended =
                jumped_out ||
                (device ? device->SourceEnded() : playback->Ended() || clock.Frame() >= last_frame);
            Draw(*playback, status ? &*status : nullptr);
            if (ended) break;
            auto until = Clock::now() + (paused_  ? PausedTick
                                         : view_  ? ViewTick
                                         : status ? DisplayTick
                                                  : QuietTick);
            if (!device && !paused_) until = std::min(until, clock.TimeOf(last_frame));
            const auto stop = keys_.WaitUntil(until, device ? device->EndFd() : -1);
            if (stop != StopKeys::Stop::None) return stop;
            while (const auto key = keys_.TakeKey()) {
                if (*key == SpaceKey) {
                    paused_ = !paused_;
                    if (device) {
                        if (paused_)
                            device->Pause();
                        else
                            device->Resume();
                    } else {
                        if (paused_)
                            clock.Pause();
                        else
                            clock.Resume();
                    }
                } else if (*key == "+" || *key == "-") {
                    volume_ = *key == "+" ? volume_.Louder() : volume_.Softer();
                    playback->SetVolume(volume_);
                } else if (const auto target = JumpTarget(*key, playback->Position(), rate_hz)) {
                    playback->Seek(*target);
                    if (!device) clock.JumpTo(*target);
                    jumped_out = jumped_out || playback->Ended();
                }
            }
        }
        if (device && device->SourceEnded()) device->Drain();
        return StopKeys::Stop::None;
    }

private:
    // Where a jump key goes from the frame the song is at: never before the start.
    static std::optional<std::uint64_t> JumpTarget(const std::string& key, std::uint64_t frame,
                                                   int rate_hz)
    {
        Seconds by{};
        if (key == HomeKey) return 0;
        if (key == LeftKey) by = -ShortJump;
        if (key == RightKey) by = ShortJump;
        if (key == PageUpKey) by = -LongJump;
        if (key == PageDownKey) by = LongJump;
        if (by == Seconds{}) return std::nullopt;
        const double target = static_cast<double>(frame) + by.count() * rate_hz;
        return static_cast<std::uint64_t>(std::max(0.0, std::round(target)));
    }

    std::string State() const { return "Volume " + volume_.Text() + (paused_ ? "  Paused" : ""); }

    void Draw(SongPlayback& playback, StatusLine* status)
    {
        const Seconds elapsed =
            std::min(Seconds(static_cast<double>(playback.Position()) / options_.rate_hz), length_);
        if (status) status->Show(elapsed, State());
        if (!view_) return;
        std::vector<std::string> rows =
            HeaderLines(song_->file, song_->shown, more_to_come_, true, true);
        if (silent_) rows.push_back("  No sound device: the song is timed silently.");
        rows.emplace_back();
        rows.push_back(VoiceHeadingText());
        const ChipState state = playback.State();
        const std::vector<VoiceRow> voices = VoiceRows(state, state.levels);
        for (const VoiceRow& voice : voices)
            rows.push_back(VoiceRowText(voice, view_->Columns()));
        // The rows below stay where they are when rhythm mode adds two rows of voices.
        rows.resize(rows.size() + (MostVoiceRows - voices.size()));
        rows.emplace_back();
        rows.push_back(ProgressText(elapsed, length_, ProgressBarCells, State()));
        view_->Show(rows);
    }

    static constexpr int ProgressBarCells = 30;
    static constexpr std::size_t MostVoiceRows = 11;

    const PlayerOptions& options_;
    std::FILE* out_;
    std::FILE* err_;
    bool out_is_terminal_;
    StopKeys keys_;
    PosixTerminal terminal_;
    std::optional<LiveView> view_; // ends before the keys give the terminal's mode back
    AudioSettings settings_;
    Volume volume_;
    bool told_no_device_ = false;
    bool view_wanted_ = false;
    bool silent_ = false;
    bool paused_ = false;
    const LoadedSong* song_ = nullptr;
    bool more_to_come_ = false;
    Seconds length_{};
};

} // namespace

FrameSource LiveSource(SongPlayback& playback)
{
    return [&playback](std::span<std::int16_t> samples) { return playback.Render(samples); };
}

void PlayLive(const std::vector<LoadedSong>& songs, const PlayerOptions& options, int keys_fd,
              std::FILE* out, std::FILE* err)
{
    LivePlayer live(options, keys_fd, out, err);
    for (int pass = 0; options.loop_forever || pass < options.loops; ++pass) {
        for (const LoadedSong& song : songs) {
            const bool last =
                !options.loop_forever && pass + 1 == options.loops && &song == &songs.back();
            if (live.Play(song, !last) == StopKeys::Stop::AllSongs) return;
        }
    }
}
