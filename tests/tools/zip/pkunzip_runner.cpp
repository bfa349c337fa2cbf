// tests/tools/zip/pkunzip_runner.cpp: pkunzip run as a child process in a scratch directory.
#include "tests/tools/zip/pkunzip_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "tests/support/files.h"

namespace fs = std::filesystem;

ScratchArea::ScratchArea()
{
    std::string pattern = (fs::temp_directory_path() / "pkunzip-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    outer_ = pattern;
    work_ = outer_ / "work";
    fs::create_directory(work_);
}

ScratchArea::~ScratchArea()
{
    std::error_code ignored;
    fs::remove_all(outer_, ignored);
}

std::map<std::string, std::string> ScratchArea::WorkFiles() const
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(work_)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            files[name] = "<link>";
        } else if (entry.is_regular_file()) {
            files[name] = ReadWholeFile(entry.path());
        } else {
            files[name] = "<other>";
        }
    }
    return files;
}

namespace {

std::vector<std::string> SortedNames(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> ScratchArea::WorkNames() const
{
    return SortedNames(work_);
}

std::vector<std::string> ScratchArea::OuterNames() const
{
    return SortedNames(outer_);
}

void ScratchArea::Put(const std::string& name, const std::string& bytes) const
{
    std::ofstream file(work_ / name, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path PkunzipPath()
{
    const char* bin_dir = std::getenv("JUKEBOX_BIN_DIR");
    return fs::path(bin_dir != nullptr ? bin_dir : "bin") / "pkunzip";
}

ToolRun RunPkunzipIn(const fs::path& directory, const std::vector<std::string>& arguments)
{
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    const std::string program = PkunzipPath().string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int no_input = open("/dev/null", O_RDONLY);
        dup2(no_input, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (chdir(directory.c_str()) != 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);

    ToolRun run;
    pollfd streams[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* targets[2] = {&run.out, &run.err};
    int open_streams = 2;
    while (open_streams > 0) {
        if (poll(streams, 2, -1) < 0) continue;
        for (int at = 0; at < 2; ++at) {
            if (streams[at].fd < 0 || streams[at].revents == 0) continue;
            char chunk[4096];
            const ssize_t got = read(streams[at].fd, chunk, sizeof chunk);
            if (got > 0) {
                targets[at]->append(chunk, static_cast<std::size_t>(got));
            } else {
                close(streams[at].fd);
                streams[at].fd = -1;
                --open_streams;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}
