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

void FakeExitCleanup::SetTerminalFarewell(int, std::string_view) {}

void FakeExitCleanup::RestoreTerminalNow()
{
    events_.emplace_back("restore terminal");
}

void FakeExitCleanup::WatchCreatedFile(std::string_view path)
{
    watched_files_.emplace_back(path);
    events_.push_back("watch " + std::string(path));
}

void FakeExitCleanup::ForgetCreatedFile(std::string_view path)
{
    const auto found = std::find(watched_files_.begin(), watched_files_.end(), path);
    if (found != watched_files_.end()) watched_files_.erase(found);
    events_.push_back("forget " + std::string(path));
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
