// jukebox/host.h: everything the jukebox reaches beyond the console, behind one name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "console/screen_image.h"
#include "host/channels.h"
#include "host/command_runner.h"
#include "host/work_files.h"

class Host {
public:
    Host(Channels& channels, CommandRunner& runner, ScreenImageLoader& images,
         WorkFiles& work_files)
        : channels_(channels), runner_(runner), images_(images), work_files_(work_files)
    {
    }

    void OpenChannel(Integer number, std::string_view name, ChannelMode mode)
    {
        channels_.OpenChannel(number, name, mode);
    }
    Text ReadItem(Integer number) { return channels_.ReadItem(number); }
    bool AtEnd(Integer number) { return channels_.AtEnd(number); }
    void WriteLine(Integer number, std::string_view text) { channels_.WriteLine(number, text); }
    void CloseChannel(Integer number)
    {
        channels_.CloseChannel(number);
        work_files_.Refresh();
    }
    void DeleteFiles(std::string_view pattern) { channels_.DeleteFiles(pattern); }
    void CloseAllChannels() { channels_.CloseAllChannels(); }
    bool FileExists(std::string_view name) { return channels_.FileExists(name); }
    bool NameInUse(std::string_view name) { return channels_.NameInUse(name); }

    // The run's own files: announced before they may be created, taken over when a command
    // reports them or a channel made them, and erased only while their names still lead to
    // them. An erase step whose name leads elsewhere, or to nothing of the run's, is passed over.
    void ExpectWorkFile(std::string_view name) { work_files_.Expect(name); }
    // A file the jukebox writes itself, made empty and known before its name leads to it; when
    // that is refused, the channel that opens it next makes it, and AdoptChannelFile takes it.
    void CreateWorkFile(std::string_view name)
    {
        [[maybe_unused]] const int refused = work_files_.CreateOwnFile(name);
    }
    std::vector<Leftover> RemoveLeftoverWorkFiles() { return work_files_.RemoveLeftovers(); }
    void AdoptChannelFile(Integer number, std::string_view name)
    {
        if (const auto created = channels_.CreatedFileStatus(number))
            work_files_.Adopt(name, *created);
    }
    // DeleteFiles of one of the run's own files.
    void DeleteWorkFile(std::string_view name)
    {
        if (!work_files_.OwnFileUnder(name)) return;
        channels_.DeleteFiles(name);
        work_files_.Settle();
    }
    // An ERASE command line for one of the run's own files: the shell is told the file's
    // identity and checks it once more just before it deletes.
    void RunEraseCommand(std::string_view command_line, std::string_view name)
    {
        const auto identity = work_files_.OwnFileUnder(name);
        if (!identity) return;
        RunCommand(command_line, *identity);
        work_files_.Settle();
    }
    // The redirected input ran out: the run ends without its files.
    void EraseWorkFilesNow() { work_files_.EraseAllNow(); }

    // The files the command reports it created become the run's own, also when it fails.
    void RunCommand(std::string_view command_line,
                    std::optional<FileIdentity> erase_only = std::nullopt)
    {
        try {
            runner_.RunCommand(command_line, erase_only);
        } catch (...) {
            work_files_.CollectReports();
            throw;
        }
        work_files_.CollectReports();
    }
    void LoadScreenImage(std::string_view name) { images_.LoadScreenImage(name); }

private:
    Channels& channels_;
    CommandRunner& runner_;
    ScreenImageLoader& images_;
    WorkFiles& work_files_;
};
