// console/console.h: the text console and keyboard the jukebox draws on and reads from.
#pragma once

#include <optional>
#include <string_view>

#include "common/text.h"
#include "console/display.h"
#include "console/keyboard.h"
#include "console/screen_model.h"

class Console {
public:
    Console(Display& display, Keyboard& keyboard);

    // The seven operations. SetColour and MoveCursor fail with 5 and change nothing on a value
    // out of range; an argument left out keeps its current value.
    void SetColour(std::optional<Integer> foreground, std::optional<Integer> background);
    void MoveCursor(std::optional<Integer> row, std::optional<Integer> column);
    void ClearScreen();
    void WriteText(std::string_view text, bool end_line);
    Integer CursorRowQuery() const;
    Text PollKey(); // "" when no key waits
    Text WaitKey(); // one character: the code, or 0 for an extended key

    // The pickers' "poll again while empty": sleeps until a key is ready.
    void WaitUntilKeyReady();

    // An outside command's output, written like a teletype from the console's position in the
    // current colour (CR, LF, backspace, tab and bell; other escape sequences dropped whole).
    void WriteCommandOutput(std::string_view bytes);
    // Around a command: the cursor is shown while it runs; afterwards a position on row 25 gets
    // a line end.
    void BeginCommand();
    void EndCommand();
    // While a command runs and writes nothing: the display looks at the window's size, so that
    // a window made too small gets its notice and one grown again the whole screen.
    void CheckWindow();

    // The screen cells, for the screen image loader; Refresh shows what it changed.
    ScreenModel& Screen() { return screen_; }
    const ScreenModel& Screen() const { return screen_; }
    void Refresh();

    // While a Batch lives, the operations change the cells but the display is shown once, when
    // the last batch ends, so that a whole screen reaches the terminal in one write. Anything
    // the user waits through shows what is held first: a key wait or poll, a command (whose
    // output is shown as it comes), a pause (Present).
    class Batch {
    public:
        explicit Batch(Console& console) : console_(console) { ++console_.batches_; }
        ~Batch()
        {
            if (--console_.batches_ == 0) console_.Present();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Console& console_;
    };
    // Shows at once what a batch holds back.
    void Present();

    Integer Row() const { return row_; }
    Integer Column() const { return column_; } // 81: the move to the next row is pending
    std::uint8_t TextAttribute() const { return attribute_; }

private:
    void LineEnd();
    void PutGlyph(std::uint8_t character);
    void WriteControl(std::uint8_t code);
    void ScrollWindow();
    void ClearRows(int first_row, int last_row);
    void Show();
    void ShowNow();
    // Command output: one byte through the escape filter and the UTF-8 decoder.
    void CommandByte(std::uint8_t byte);
    void CommandCharacter(std::uint8_t byte);
    void EndUtf8Sequence();

    Display& display_;
    Keyboard& keyboard_;
    ScreenModel screen_;
    Integer row_ = 1;
    Integer column_ = 1;
    Integer foreground_ = 7;
    Integer background_ = 0;
    std::uint8_t attribute_ = 0x07;
    bool in_command_ = false; // between BeginCommand and EndCommand; the cursor shows then
    int batches_ = 0;
    bool held_ = false; // a change not shown yet because a batch lives
    // Command output: where an escape sequence being dropped stands, and a UTF-8 sequence
    // still open; both live across calls because a sequence may be split between reads.
    enum class EscapeState { None, Escape, Intermediate, ControlSequence, String, StringEscape };
    EscapeState escape_state_ = EscapeState::None;
    std::string utf8_sequence_;
};
