// tests/fakes/recording_display.h: a Display that keeps what it was last asked to show.
#pragma once

#include <string>

#include "console/display.h"

class RecordingDisplay : public Display {
public:
    void Show(const ScreenModel& screen, CursorState cursor) override;
    void Beep() override { ++beeps; }
    void CheckResize() override { ++resize_checks; }

    // The text of one row (80 character codes), for comparing with expected screens.
    std::string RowText(int row) const;

    ScreenModel screen{}; // as last shown
    CursorState cursor{}; // as last shown
    int shows = 0;        // how many times Show was called
    int beeps = 0;
    int resize_checks = 0;
};
