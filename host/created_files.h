// host/created_files.h: how the jukebox learns which files a command created: each command is
// started able to report them; it reports each file before the file has its name, and waits
// until the jukebox has taken note of it; after the command ended the reports are collected,
// every file still open, so that the jukebox knows the very file and not only its name.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/process_runner.h"
#include "system/file_system.h"

struct CreatedFile {
    std::string name; // as created in the working area
    std::unique_ptr<OpenFile> file;
};

// Told of a file as its report arrives, while the command waits to give it its name.
using ReportHandler = std::function<void(std::string_view name, const FileStatus& status)>;

class CreatedFileInbox {
public:
    virtual ~CreatedFileInbox() = default;
    // Who is told of each report as it arrives; the command names the file only after that.
    virtual void OnReport(ReportHandler handler) = 0;
    // Who is told of a hidden name a command is about to make a file under (where the file
    // system makes no unnamed files); the command makes it only after that.
    virtual void OnTemporaryName(std::function<void(std::string_view name)> handler)
    {
        static_cast<void>(handler);
    }
    // Before a command starts: what it needs to report (environment entries, a descriptor), and
    // erase_only, the one file it may erase, when there is one.
    virtual void Prepare(ProgramStart& start, std::optional<FileIdentity> erase_only) = 0;
    // After it ended: the files it reported, in the order reported.
    virtual std::vector<CreatedFile> Collect() = 0;
};
