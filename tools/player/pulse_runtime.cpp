// tools/player/pulse_runtime.cpp: no runtime directory of libpulse's where no server waits.
#include "tools/player/pulse_runtime.h"

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/short_names.h"

namespace {

// libpulse's own last choice, the system-wide server's socket.
constexpr const char* SystemServer = "unix:/var/run/pulse/native";

bool Set(const char* value)
{
    return value != nullptr && value[0] != '\0';
}

// The directory holds an entry NAME-runtime (NAME is the machine's id).
bool HoldsRuntimeLink(const std::filesystem::path& directory)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        if (std::string_view(entry->path().filename().native()).ends_with("-runtime")) return true;
    }
    return false;
}

// Whether SDL may start a driver that brings libpulse: SDL_AUDIODRIVER (a name or a list of them,
// any case) names pulseaudio or alsa, or names none, leaving the choice to SDL.
bool MayBringLibpulse(const char* drivers)
{
    if (!Set(drivers)) return true;
    std::string_view rest(drivers);
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        if (SameNameIgnoringCase(name, "pulseaudio") || SameNameIgnoringCase(name, "alsa"))
            return true;
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

} // namespace

std::optional<std::string>
PulseServerInstead(const std::function<const char*(const char*)>& variable,
                   const std::function<bool(const std::filesystem::path&)>& holds_runtime_link)
{
    if (!MayBringLibpulse(variable("SDL_AUDIODRIVER"))) return std::nullopt;
    for (const char* name : {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR"})
        if (Set(variable(name))) return std::nullopt;
    // The link lies in libpulse's directory of the user's: ~/.pulse where that is there, else
    // pulse/ in the configuration directory.
    const char* home = variable("HOME");
    const char* configuration = variable("XDG_CONFIG_HOME");
    std::vector<std::filesystem::path> link_directories;
    if (Set(configuration))
        link_directories.push_back(std::filesystem::path(configuration) / "pulse");
    if (Set(home)) {
        link_directories.push_back(std::filesystem::path(home) / ".pulse");
        link_directories.push_back(std::filesystem::path(home) / ".config" / "pulse");
    }
    for (const auto& directory : link_directories)
        if (holds_runtime_link(directory)) return std::nullopt;
    return SystemServer;
}

void KeepPulseFromMakingItsRuntimeDirectory()
{
    const auto server =
        PulseServerInstead([](const char* name) { return std::getenv(name); }, HoldsRuntimeLink);
    if (server) setenv("PULSE_SERVER", server->c_str(), 0);
}
