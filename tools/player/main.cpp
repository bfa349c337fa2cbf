// tools/player/main.cpp: playcmf, the jukebox's song player.
#include <csignal>
#include <string>
#include <vector>

#include "tools/player/playcmf.h"

int main(int argc, char** argv)
{
    // The caller may close the pipe that our output goes to; that is no reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunPlaycmf(arguments, stdout, stderr);
}
