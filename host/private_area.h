// host/private_area.h: the working area for a music directory that cannot be written (a CD-ROM
// image, a read-only mount, a shared folder): a fresh directory of mode 0700 under
// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp, holding one symbolic link to each archive and
// picture of the music directory, named by that file's alias there, so that the screens show
// the same names and the commands are the same. The jukebox runs in it and removes it at the end
// (the exit cleanup on a signal). Reading follows these links, as reading always does; writing
// and erasing never follow a link, so nothing is ever written to the music directory.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "system/exit_cleanup.h"
#include "system/unique_fd.h"

class PrivateArea {
public:
    // The area for music_directory (an absolute path), registered with cleanup, or null with
    // why_not set (an errno value) when none can be made. A base that others may write without
    // the sticky bit is passed over for the next. The area is held open from the moment it is
    // made, checked to be the fresh private directory made, and entered and emptied through that
    // descriptor, never by its path again. made (for the tests) runs just after each directory
    // is made, before it is opened.
    static std::unique_ptr<PrivateArea>
    Make(const std::string& music_directory, ExitCleanup& cleanup, int& why_not,
         const std::function<void(const std::string& path)>& made = {});
    ~PrivateArea(); // removes the links and the directory
    PrivateArea(const PrivateArea&) = delete;
    PrivateArea& operator=(const PrivateArea&) = delete;

    const std::string& Path() const { return path_; }
    // Makes the area the working directory, through the descriptor it was made with; the errno
    // value, 0 on success.
    int Enter() const;

private:
    PrivateArea(std::string path, UniqueFd directory, ExitCleanup& cleanup)
        : path_(std::move(path)), directory_(std::move(directory)), cleanup_(cleanup)
    {
    }
    void RemoveAll();

    std::string path_;
    UniqueFd directory_; // the area as it was made, whatever its path leads to later
    ExitCleanup& cleanup_;
};
