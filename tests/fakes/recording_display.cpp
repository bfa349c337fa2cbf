// tests/fakes/recording_display.cpp: a Display that keeps what it was last asked to show.
#include "tests/fakes/recording_display.h"

void RecordingDisplay::Show(const ScreenModel& shown, CursorState shown_cursor)
{
    screen = shown;
    cursor = shown_cursor;
    ++shows;
}

std::string RecordingDisplay::RowText(int row) const
{
    std::string text;
    for (int column = 1; column <= ScreenColumns; ++column)
        text.push_back(static_cast<char>(screen.Character(row, column)));
    return text;
}
