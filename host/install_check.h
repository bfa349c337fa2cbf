// host/install_check.h: whether the programs every run needs are where the commands will look
// for them, asked once before the jukebox takes the terminal or writes anything.
#pragma once

#include <optional>
#include <string>
#include <vector>

// What is missing, as the rest of one line after "jukebox: ", or nothing when all is there.
// environment: the jukebox's own, entry by entry, which its commands get too. shell_places: where
// jukebox-shell may lie, in the order it is taken. With COMSPEC set, its program must be there
// and runnable; without it, jukebox-shell must be, and PKUNZIP and PLAYCMF must be found by the
// shell's own search from its directory with the environment's PATH.
std::optional<std::string> MissingProgram(const std::vector<std::string>& environment,
                                          const std::vector<std::string>& shell_places);

// The first of the places that holds a program this process may run; the last place when none
// does (a start from there then fails as any missing interpreter does).
std::string FirstRunnable(const std::vector<std::string>& places);
