// tests/fakes/fake_created_files.h: the reports of created files as the project's own companions
// send them, for commands scripted on a FakeFileSystem: after an extraction ("PKUNZIP NAME ...")
// or a line with " > FILE", every regular file of the working area that the command made (a name
// not there before it started, or there as another file) is reported, open; unless the test
// turns the reports off.
#pragma once

#include <map>
#include <string>

#include "host/created_files.h"
#include "tests/fakes/fake_file_system.h"

class FakeCreatedFileInbox final : public CreatedFileInbox {
public:
    explicit FakeCreatedFileInbox(FakeFileSystem& files) : files_(files) {}

    // Off: commands report nothing, as a command interpreter of the user's own might.
    void Reporting(bool on) { reporting_ = on; }
    int Prepared() const { return prepared_; }
    // The one file each prepared command was allowed to erase (none for most), in order.
    const std::vector<std::optional<FileIdentity>>& EraseOnly() const { return erase_only_; }

    // The handler hears of each file when the command has ended, as if its report came then.
    void OnReport(ReportHandler handler) override { on_report_ = std::move(handler); }
    void Prepare(ProgramStart& start, std::optional<FileIdentity> erase_only) override;
    std::vector<CreatedFile> Collect() override;

private:
    ReportHandler on_report_;
    FakeFileSystem& files_;
    bool reporting_ = true;
    bool creating_ = false; // the command is one that reports
    int prepared_ = 0;
    std::vector<std::optional<FileIdentity>> erase_only_;
    std::map<std::string, FileIdentity> before_;
};
