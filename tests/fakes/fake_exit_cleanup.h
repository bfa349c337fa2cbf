// tests/fakes/fake_exit_cleanup.h: an exit cleanup that undoes nothing and records what it was
// given to undo: the files watched now, and every registration in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/exit_cleanup.h"

class FakeExitCleanup final : public ExitCleanup {
public:
    void InstallSignalHandlers() override;
    void WatchTerminal(int fd) override;
    void SetTerminalFarewell(int output_fd, std::string_view at_end,
                             std::string_view cut_short) override;
    void RestoreTerminalNow() override;
    void EndBySignal(int signal_number) override;
    void WatchCreatedFile(std::string_view path, FileIdentity identity) override;
    void ForgetCreatedFile(FileIdentity identity) override;
    void EraseWatchedFilesNow() override;
    void WatchCreatedFileReports(int fd) override;
    void WatchPrivateArea(std::string_view path, int fd) override;
    void ForgetPrivateArea() override;
    void WatchChildGroup(int process_group) override;
    void ForgetChildGroup() override;

    // The paths of the files watched and not forgotten, in the order they were watched; a file
    // is forgotten by its identity, as in the real registry.
    std::vector<std::string> WatchedFiles() const;
    // Every call but the farewell's, in order: "watch ZEBL", "forget ZEBL" (the path it was
    // watched under), "erase watched files", "watch group 123", "forget group", "watch terminal
    // 0", "restore terminal", "install handlers", "watch reports", "watch area PATH", "forget
    // area", "end by signal 2".
    const std::vector<std::string>& Events() const { return events_; }
    int ChildGroup() const { return child_group_; }

private:
    struct Watched {
        std::string path;
        FileIdentity identity;
    };
    std::vector<Watched> watched_files_;
    std::vector<std::string> events_;
    int child_group_ = 0;
};
