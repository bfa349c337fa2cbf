// jukebox/host.h: everything the jukebox reaches beyond the console, behind one name.
#pragma once

#include <string_view>

#include "common/text.h"
#include "console/screen_image.h"
#include "host/channels.h"
#include "host/command_runner.h"
#include "system/exit_cleanup.h"

class Host {
public:
    Host(Channels& channels, CommandRunner& runner, ScreenImageLoader& images, ExitCleanup& cleanup)
        : channels_(channels), runner_(runner), images_(images), cleanup_(cleanup)
    {
    }

    void OpenChannel(Integer number, std::string_view name, ChannelMode mode)
    {
        channels_.OpenChannel(number, name, mode);
    }
    Text ReadItem(Integer number) { return channels_.ReadItem(number); }
    bool AtEnd(Integer number) { return channels_.AtEnd(number); }
    void WriteLine(Integer number, std::string_view text) { channels_.WriteLine(number, text); }
    void CloseChannel(Integer number) { channels_.CloseChannel(number); }
    void DeleteFiles(std::string_view pattern) { channels_.DeleteFiles(pattern); }
    void CloseAllChannels() { channels_.CloseAllChannels(); }
    bool FileExists(std::string_view name) { return channels_.FileExists(name); }
    bool NameInUse(std::string_view name) { return channels_.NameInUse(name); }

    // The work files this run creates in the working area, registered with the exit cleanup,
    // which erases them on a signal until they are forgotten. One call per file and moment:
    // a file about to be created is watched; one whose name is in use already is the user's and
    // never watched (the answer says which); one erased is forgotten, and one the erase left
    // behind stays watched.
    void WatchCreatedFile(std::string_view name) { cleanup_.WatchCreatedFile(name); }
    bool WatchUnlessInUse(std::string_view name)
    {
        if (channels_.NameInUse(name)) return true;
        cleanup_.WatchCreatedFile(name);
        return false;
    }
    void ForgetIfErased(std::string_view name)
    {
        if (!channels_.FileExists(name)) cleanup_.ForgetCreatedFile(name);
    }

    void RunCommand(std::string_view command_line) { runner_.RunCommand(command_line); }
    void LoadScreenImage(std::string_view name) { images_.LoadScreenImage(name); }

private:
    Channels& channels_;
    CommandRunner& runner_;
    ScreenImageLoader& images_;
    ExitCleanup& cleanup_;
};
