// console/screen_dump.h: a Display in front of another that also writes each shown screen to a
// file, for tests that look at the jukebox from outside (env JUKEBOX_SCREEN_DUMP).
//
// The file: the 4 bytes "JBSD", the cursor row (1..25), cursor column (1..80),
// cursor visible (0 or 1), a zero byte; then the 4,000 bytes of cells. It is written to a
// temporary name beside it and renamed, so a reader never sees half a screen.
#pragma once

#include <optional>
#include <string>

#include "console/display.h"

constexpr std::size_t ScreenDumpHeaderBytes = 8;

class ScreenDump : public Display {
public:
    ScreenDump(Display& shown_on, std::string path);

    void Show(const ScreenModel& screen, CursorState cursor) override;
    void Beep() override { shown_on_.Beep(); }
    void CheckResize() override { shown_on_.CheckResize(); }

private:
    Display& shown_on_;
    std::string path_;
    std::string temporary_path_;
};

struct ScreenDumpContents {
    ScreenModel screen;
    CursorState cursor;
};

// The last screen written to path, if the file is there and whole.
std::optional<ScreenDumpContents> ReadScreenDump(const std::string& path);
