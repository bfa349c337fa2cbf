// tests/support/jukebox_rig.h: a whole jukebox on fakes, for tests of its phases: the console on
// a recording display and a scripted keyboard, an in-memory working area, scripted commands, a
// recording exit cleanup, the commands' reports of the files they made, and the real channels,
// command runner, screen image loader, the run's own files and host over them. A test using it
// links jukebox_core and jukebox_fakes. JukeboxRigOn<K> is the same rig on a keyboard of type K of
// the test's own (one that fails on cue, say); JukeboxOn is the jukebox part alone, on any display
// and keyboard (a terminal view, for a benchmark).
//
//     JukeboxRig rig;
//     rig.files.Add("TRUVONE1.PIC", ScreenImageFile(picture));
//     rig.keys.Push(ScriptedKeys::Enter);
//     rig.jukebox.DrawGrid();
//     EXPECT_EQ(rig.Screen().bytes, expected.bytes);
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_image.h"
#include "console/screen_model.h"
#include "host/channels.h"
#include "host/command_runner.h"
#include "jukebox/host.h"
#include "jukebox/jukebox.h"
#include "tests/fakes/fake_created_files.h"
#include "tests/fakes/fake_exit_cleanup.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_process_runner.h"
#include "tests/fakes/recording_display.h"
#include "tests/fakes/scripted_keyboard.h"

// The jukebox and its host on fakes, over a display and keyboard that outlive it.
struct JukeboxOn {
    JukeboxOn(Display& display, Keyboard& keys) : console(display, keys)
    {
        runner.SetInbox(&inbox);
    }
    JukeboxOn(const JukeboxOn&) = delete; // the parts refer to one another
    JukeboxOn& operator=(const JukeboxOn&) = delete;

    Console console;
    FakeFileSystem files;        // the working area
    FakeProcessRunner processes; // commands by their command line, "DIR *.ZIP > ZEBL"
    Channels channels{files};
    CommandRunner runner{processes, console, {}, "jukebox-shell"};
    ScreenImageLoader images{console, files, {}};
    FakeExitCleanup cleanup;           // the work files watched for erasing on a signal
    FakeCreatedFileInbox inbox{files}; // the commands report the files they made
    WorkFiles work_files{files, cleanup, &inbox};
    Host host{channels, runner, images, work_files};
    Jukebox jukebox{console, host};
};

// The display and keyboard of a rig, made before the jukebox that uses them.
template <class Keys> struct RigDevices {
    RecordingDisplay display;
    Keys keys;
};

template <class Keys> struct JukeboxRigOn : RigDevices<Keys>, JukeboxOn {
    JukeboxRigOn() : JukeboxOn(this->display, this->keys) {}

    // The screen as it was last shown.
    const ScreenModel& Screen() const { return this->display.screen; }
    std::string RowText(int row) const { return this->display.RowText(row); }
};

using JukeboxRig = JukeboxRigOn<ScriptedKeyboard>;

// A screen image file of the whole screen: header FDh, B800h, 0, 4,000, then the cells.
inline std::string ScreenImageFile(const ScreenModel& cells)
{
    std::string file = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\xA0', '\x0F'};
    file.append(cells.bytes.begin(), cells.bytes.end());
    return file;
}

// A screen whose every cell shows character in attribute.
inline ScreenModel FilledScreen(std::uint8_t character, std::uint8_t attribute)
{
    ScreenModel screen;
    for (std::size_t at = 0; at < ScreenBytes; at += 2) {
        screen.bytes[at] = character;
        screen.bytes[at + 1] = attribute;
    }
    return screen;
}

// Writes text into cells from (row, column) on, in attribute: for building expected screens.
inline void PutText(ScreenModel& screen, int row, int column, const std::string& text,
                    std::uint8_t attribute)
{
    for (const char character : text) {
        screen.Character(row, column) = static_cast<std::uint8_t>(character);
        screen.Attribute(row, column) = attribute;
        ++column;
    }
}
