// tools/player/pulse_runtime.h: keeps the sound server's client library from making a runtime
// directory and a link to it where no sound server waits.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Where XDG_RUNTIME_DIR is not set, libpulse (under SDL's pulseaudio driver, and under ALSA's
// pulse plugin) looks for the user's own sound server in a directory that it makes in TMPDIR
// for the purpose, with a link to it in its directory of ~/.config, and leaves both behind. A
// server of the user's own started without XDG_RUNTIME_DIR makes that link itself; without one
// the only server libpulse can reach is the system-wide one.
//
// The server to name in PULSE_SERVER so that libpulse looks there alone: nothing when the
// environment (`variable`) names a server, a runtime directory or XDG_RUNTIME_DIR, or names in
// SDL_AUDIODRIVER only drivers that do not bring libpulse (neither pulseaudio nor alsa), or when
// one of libpulse's directories for the link holds a runtime link (`holds_runtime_link`).
std::optional<std::string>
PulseServerInstead(const std::function<const char*(const char*)>& variable,
                   const std::function<bool(const std::filesystem::path&)>& holds_runtime_link);

// Sets PULSE_SERVER as PulseServerInstead says, for this process and what it starts; called
// before the sound libraries start.
void KeepPulseFromMakingItsRuntimeDirectory();
