// host/channels.h: numbered text channels over files of the working area, and file deletion.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "system/file_system.h"

enum class ChannelMode { Input, Output };

class Channels {
public:
    explicit Channels(FileSystem& files);
    ~Channels();
    Channels(const Channels&) = delete;
    Channels& operator=(const Channels&) = delete;

    // A name may start with the drive letter C ("C:NAME"), the only drive there is; any other
    // drive letter gives 68.
    void OpenChannel(Integer number, std::string_view name, ChannelMode mode);
    Text ReadItem(Integer number);
    bool AtEnd(Integer number);
    void WriteLine(Integer number, std::string_view text);
    void CloseChannel(Integer number);
    // Deletes the ordinary files whose alias matches pattern (or, without wildcards, the file of
    // that alias or real name). Names that begin with a dot are the host's hidden files and never
    // match; a symbolic link is deleted as a link, never its target.
    void DeleteFiles(std::string_view pattern);
    void CloseAllChannels();
    // The file of an output channel whose opening created it; none for any other channel.
    std::optional<FileStatus> CreatedFileStatus(Integer number);

    // Whether the working area holds a file of this name, by alias or real name, any case.
    bool FileExists(std::string_view name);
    // Whether anything at all answers to this name in the working area: a file, a directory, a
    // symbolic link (also one that leads nowhere) or any other entry. A name that cannot be
    // checked, or a working area that cannot be listed, is in use.
    bool NameInUse(std::string_view name);

private:
    struct State;
    FileSystem& files_;
    std::unique_ptr<State> state_;
};
