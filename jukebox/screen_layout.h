// jukebox/screen_layout.h: where the jukebox's screens put things, and in which colours: the
// grid of names, the key lines, the archive picker's prompt, the now-playing line.
#pragma once

#include "common/text.h"

// The grid of names: sixteen rows, eight columns of nine cells each.
constexpr Integer GridTopRow = 7;
constexpr Integer GridBottomRow = 22;
constexpr Integer GridRows = GridBottomRow - GridTopRow + 1; // entries a grid column holds
constexpr Integer GridFirstColumn = 5;
constexpr Integer GridLastColumn = 68;
constexpr Integer GridColumnStep = 9;

// The line of keys at the foot of the list screens and of the playback screen.
constexpr Integer KeyLineRow = 24;
constexpr Integer ListKeyLineColumn = 5;
constexpr Integer PlaybackKeyLineColumn = 32;

// The archive picker's three-line prompt, right of the grid's first screen.
constexpr Integer PromptTopRow = 10;
constexpr Integer PromptColumn = 60;

constexpr Integer NowPlayingRow = 15;
constexpr Integer NowPlayingColumn = 30;

// A cell's colour as the console takes it: foreground, then background.
struct CellColour {
    Integer foreground = 0;
    Integer background = 0;
};
constexpr CellColour PlainColour{7, 0};           // grey on black: names, listings, messages
constexpr CellColour MarkedColour{0, 10};         // black on green: a marked song
constexpr CellColour HighlightColour{0, 7};       // black on grey: the highlight
constexpr CellColour MarkedHighlightColour{0, 4}; // black on red: a marked song the highlight
                                                  // moved onto
constexpr CellColour KeyLineColour{14, 0};        // yellow on black: key lines, the prompt
constexpr CellColour PictureColour{15, 0};        // white on black: under the pictures
constexpr CellColour HiddenColour{0, 0};          // black on black: nothing written shows
