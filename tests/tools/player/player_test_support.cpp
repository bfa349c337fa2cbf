// tests/tools/player/player_test_support.cpp: what the player's tests share.
#include "tests/tools/player/player_test_support.h"

#include <adplug/silentopl.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/work_area.h"
#include "tools/player/opl_log.h"
#include "tools/player/song_player.h"
#include "tools/player/song_renderer.h"

std::string OplLogOf(const SongFile& song)
{
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    if (!out) throw std::runtime_error("open_memstream failed");
    {
        CSilentopl chip;
        OplLog log(chip, out);
        auto player = MakeSongPlayer(song, log);
        PlayThrough(*player, std::chrono::hours(1), [&](double hz) { log.Refresh(hz); });
    }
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

namespace {

std::string Drain(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

} // namespace

ProgramRun RunPlayer(const std::filesystem::path& directory,
                     const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment)
{
    const std::string program = PlayerProgram().string();
    // Both outputs go to files, so that a full pipe can never stall the program.
    WorkArea capture;
    const std::string out_path = (capture.Path() / "out").string();
    const std::string err_path = (capture.Path() / "err").string();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const auto& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ProgramRun run;
    run.took = std::chrono::steady_clock::now() - start;
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = Drain(open(out_path.c_str(), O_RDONLY));
    run.err = Drain(open(err_path.c_str(), O_RDONLY));
    return run;
}

std::vector<std::int16_t> WavSamples(const std::string& wav)
{
    // The files of playcmf have the 44-byte canonical header: RIFF, fmt, data.
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(36, 4, "data") != 0)
        throw std::runtime_error("not a canonical WAV file");
    std::vector<std::int16_t> samples((wav.size() - 44) / 2);
    std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
    return samples;
}
