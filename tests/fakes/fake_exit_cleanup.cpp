// tests/fakes/fake_exit_cleanup.cpp: the recording exit cleanup.
#include "tests/fakes/fake_exit_cleanup.h"

#include <algorithm>

void FakeExitCleanup::InstallSignalHandlers()
{
    events_.emplace_back("install handlers");
}

void FakeExitCleanup::WatchTerminal(int fd)
{
    events_.push_back("watch terminal " + std::to_string(fd));
}

void FakeExitCleanup::SetTerminalFarewell(int, std::string_view, std::string_view) {}

void FakeExitCleanup::RestoreTerminalNow()
{
    events_.emplace_back("restore terminal");
}

void FakeExitCleanup::EndBySignal(int signal_number)
{
    events_.push_back("end by signal " + std::to_string(signal_number));
}

void FakeExitCleanup::WatchCreatedFile(std::string_view path, FileIdentity identity)
{
    watched_files_.push_back({std::string(path), identity});
    events_.push_back("watch " + std::string(path));
}

void FakeExitCleanup::ForgetCreatedFile(FileIdentity identity)
{
    const auto found =
        std::find_if(watched_files_.begin(), watched_files_.end(),
                     [&](const Watched& watched) { return watched.identity == identity; });
    if (found == watched_files_.end()) return;
    events_.push_back("forget " + found->path);
    watched_files_.erase(found);
}

std::vector<std::string> FakeExitCleanup::WatchedFiles() const
{
    std::vector<std::string> paths;
    for (const Watched& watched : watched_files_)
        paths.push_back(watched.path);
    return paths;
}

void FakeExitCleanup::EraseWatchedFilesNow()
{
    watched_files_.clear();
    events_.emplace_back("erase watched files");
}

void FakeExitCleanup::WatchChildGroup(int process_group)
{
    child_group_ = process_group;
    events_.push_back("watch group " + std::to_string(process_group));
}

void FakeExitCleanup::ForgetChildGroup()
{
    child_group_ = 0;
    events_.emplace_back("forget group");
}

void FakeExitCleanup::WatchCreatedFileReports(int)
{
    events_.emplace_back("watch reports");
}

void FakeExitCleanup::WatchPrivateArea(std::string_view path, int)
{
    events_.push_back("watch area " + std::string(path));
}

void FakeExitCleanup::ForgetPrivateArea()
{
    events_.emplace_back("forget area");
}
