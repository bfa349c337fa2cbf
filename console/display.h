// console/display.h: where the screen model is shown (a terminal view, nothing, or a test's
// record).
#pragma once

#include "console/screen_model.h"

struct CursorState {
    int row = 1;    // 1..25
    int column = 1; // 1..80
    bool visible = false;
};

class Display {
public:
    virtual ~Display() = default;
    // Called after every operation the user could see; shows what changed since the last call.
    virtual void Show(const ScreenModel& screen, CursorState cursor) = 0;
    // Sounds the host's beep.
    virtual void Beep() {}
    // Looks whether the window changed size since the last look, and if so shows the screen
    // again (or what it shows instead while the window is too small).
    virtual void CheckResize() {}
};
