// host/created_files.h: how the jukebox learns which files a command created: each command is
// started able to report them, and after it ended the reports are collected, every file still
// open, so that the jukebox knows the very file and not only its name.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/process_runner.h"
#include "system/file_system.h"

struct CreatedFile {
    std::string name; // as created in the working area
    std::unique_ptr<OpenFile> file;
};

class CreatedFileInbox {
public:
    virtual ~CreatedFileInbox() = default;
    // Before a command starts: what it needs to report (environment entries, a descriptor), and
    // erase_only, the one file it may erase, when there is one.
    virtual void Prepare(ProgramStart& start, std::optional<FileIdentity> erase_only) = 0;
    // After it ended: the files it reported, in the order reported.
    virtual std::vector<CreatedFile> Collect() = 0;
};
