// tools/player/macs_opera_song.h: SoundFX Macs Opera songs, played by libadplug's player for them.
#pragma once

#include <memory>

#include "tools/player/song_player.h"

class CPlayer;

class MacsOperaSong final : public SongPlayer {
public:
    // song must be a checked Macs Opera song and outlive the player; throws ToolError when the
    // library refuses it.
    MacsOperaSong(const SongFile& song, Copl& opl);
    ~MacsOperaSong() override;

    bool Update() override;
    double RefreshHz() const override;

private:
    std::unique_ptr<CPlayer> player_;
};
