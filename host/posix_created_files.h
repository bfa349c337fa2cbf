// host/posix_created_files.h: the jukebox's end of the link that every command it runs inherits
// (a local socket pair). The commands send the files they create through it, before the files
// have their names, and wait for the jukebox's answer, which it gives once it has taken note of
// the file; and when the jukebox is gone, however it ended, its end closes, which they watch for.
#pragma once

#include "host/created_files.h"
#include "system/unique_fd.h"

class PosixCreatedFileInbox final : public CreatedFileInbox {
public:
    // Without a socket pair (the host refused one) commands run without the link.
    PosixCreatedFileInbox();
    ~PosixCreatedFileInbox() override = default;
    PosixCreatedFileInbox(const PosixCreatedFileInbox&) = delete;
    PosixCreatedFileInbox& operator=(const PosixCreatedFileInbox&) = delete;

    void OnReport(ReportHandler handler) override { on_report_ = std::move(handler); }
    void OnTemporaryName(std::function<void(std::string_view name)> handler) override
    {
        on_temporary_name_ = std::move(handler);
    }
    void Prepare(ProgramStart& start, std::optional<FileIdentity> erase_only) override;
    std::vector<CreatedFile> Collect() override;

    // The jukebox's end, which the signal cleanup drains as well.
    int ReceivingDescriptor() const { return own_end_.Get(); }

private:
    // Takes every report waiting: each file's handler first, then the command's answer.
    void ReceiveReports();

    UniqueFd own_end_;
    UniqueFd commands_end_;
    ReportHandler on_report_;
    std::function<void(std::string_view name)> on_temporary_name_;
    std::vector<CreatedFile> received_;
};
