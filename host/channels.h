// host/channels.h: numbered text channels over files of the working area, and file deletion.
#pragma once

#include <string_view>

#include "common/text.h"

class FileSystem;

enum class ChannelMode { Input, Output };

class Channels {
public:
    explicit Channels(FileSystem& files);
    ~Channels();
    Channels(const Channels&) = delete;
    Channels& operator=(const Channels&) = delete;

    void OpenChannel(Integer number, std::string_view name, ChannelMode mode);
    Text ReadItem(Integer number);
    bool AtEnd(Integer number);
    void WriteLine(Integer number, std::string_view text);
    void CloseChannel(Integer number);
    void DeleteFiles(std::string_view pattern);
    void CloseAllChannels();

    // Whether the working area holds a file of this name, by alias or real name, any case.
    bool FileExists(std::string_view name);

private:
    struct State;
    FileSystem& files_;
    State* state_ = nullptr;  // owned; see channels.cpp (replace with unique_ptr<State> as you like)
};
