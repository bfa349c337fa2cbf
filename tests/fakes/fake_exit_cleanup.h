// tests/fakes/fake_exit_cleanup.h: an exit cleanup that undoes nothing and records what it was
// given to undo: the files watched now, and every registration in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "system/exit_cleanup.h"

class FakeExitCleanup final : public ExitCleanup {
public:
    void InstallSignalHandlers() override;
    void WatchTerminal(int fd) override;
    void SetTerminalFarewell(int output_fd, std::string_view bytes) override;
    void RestoreTerminalNow() override;
    void WatchCreatedFile(std::string_view path) override;
    void ForgetCreatedFile(std::string_view path) override;
    void EraseWatchedFilesNow() override;
    void WatchChildGroup(int process_group) override;
    void ForgetChildGroup() override;

    // The files watched and not forgotten, in the order they were watched; a path watched twice
    // is there twice, and one Forget takes one away, as in the real registry.
    const std::vector<std::string>& WatchedFiles() const { return watched_files_; }
    // Every call but the farewell's, in order: "watch ZEBL", "forget ZEBL", "erase watched
    // files", "watch group 123", "forget group", "watch terminal 0", "restore terminal",
    // "install handlers".
    const std::vector<std::string>& Events() const { return events_; }
    int ChildGroup() const { return child_group_; }

private:
    std::vector<std::string> watched_files_;
    std::vector<std::string> events_;
    int child_group_ = 0;
};
