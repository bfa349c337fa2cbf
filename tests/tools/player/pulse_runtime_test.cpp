// tests/tools/player/pulse_runtime_test.cpp: when playcmf names the system-wide sound server to
// libpulse, so that it makes no runtime directory: only where nothing tells of a server of the
// user's own.
#include "tools/player/pulse_runtime.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// Checks, row by row, which server PulseServerInstead names for a given environment and set of
// directories holding a link. Both reach the function through callbacks that look only at the row,
// so the test neither changes the process's environment nor creates any directory. A failed row is
// reported under its description and the loop goes on to the next.
TEST(PulseRuntime, NamesTheSystemServerOnlyWhereNothingTellsOfTheUsersOwn)
{
    const std::string system_server = "unix:/var/run/pulse/native";
    const struct {
        const char* what;
        std::map<std::string, std::string> environment;
        std::set<std::string> directories_with_link;
        // Empty means that no server is to be named, which is the expected result wherever
        // something already tells of the user's own or the chosen drivers do without libpulse.
        std::optional<std::string> server;
    } cases[] = {
        {"no runtime directory", {{"HOME", "/home/u"}}, {}, system_server},
        {"no HOME either", {}, {}, system_server},
        {"XDG_RUNTIME_DIR", {{"HOME", "/home/u"}, {"XDG_RUNTIME_DIR", "/run/user/1"}}, {}, {}},
        {"an empty XDG_RUNTIME_DIR", {{"XDG_RUNTIME_DIR", ""}}, {}, system_server},
        {"a server named", {{"PULSE_SERVER", "tcp:host"}}, {}, {}},
        {"a runtime path named", {{"PULSE_RUNTIME_PATH", "/somewhere"}}, {}, {}},
        {"a link in ~/.config/pulse", {{"HOME", "/home/u"}}, {"/home/u/.config/pulse"}, {}},
        {"a link in ~/.pulse", {{"HOME", "/home/u"}}, {"/home/u/.pulse"}, {}},
        {"SDL's disk driver", {{"HOME", "/home/u"}, {"SDL_AUDIODRIVER", "disk"}}, {}, {}},
        {"drivers without libpulse", {{"SDL_AUDIODRIVER", "pipewire,jack,disk"}}, {}, {}},
        {"ALSA, whose pulse plugin brings it", {{"SDL_AUDIODRIVER", "alsa"}}, {}, system_server},
        {"pulseaudio in a list, in capitals",
         {{"SDL_AUDIODRIVER", "disk,PulseAudio"}},
         {},
         system_server},
        {"an empty SDL_AUDIODRIVER", {{"SDL_AUDIODRIVER", ""}}, {}, system_server},
        {"a link in XDG_CONFIG_HOME",
         {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}},
         {"/cfg/pulse"},
         {}},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        const auto server = PulseServerInstead(
            [&](const char* name) {
                const auto found = test_case.environment.find(name);
                // An unset variable gives nullptr and one set to nothing gives "", as getenv does,
                // so the rows with empty values differ from those without the variable. The
                // pointer stays valid because the row outlives the call.
                return found == test_case.environment.end() ? nullptr : found->second.c_str();
            },
            [&](const std::filesystem::path& directory) {
                // The match is on the exact spelling of the path, so a trailing slash would count
                // as another directory.
                return test_case.directories_with_link.contains(directory.string());
            });
        EXPECT_EQ(server, test_case.server);
    }
}

} // namespace
