// console/terminal_view.cpp: drawing the screen model on a terminal by differences.
#include "console/terminal_view.h"

#include <cstring>

#include "common/cp437.h"

namespace {

constexpr std::string_view SmallWindowNotice =
    "Please make this window at least 80x25, or press Ctrl-C to leave.";

bool IsBlank(std::uint8_t character)
{
    return character == ' ' || character == 0;
}

// How a terminal shows an attribute beyond its colours: the modes it switches on.
struct PenModes {
    bool blink = false;
    bool bold = false;
    bool reverse = false;
};

PenModes ModesOf(const TerminalCodes& codes, std::uint8_t attribute)
{
    return {(attribute & 0x80) != 0, codes.bright_by_bold && (attribute & 0x0F) >= 8,
            codes.monochrome && (attribute & 0x70) != 0};
}

} // namespace

TerminalView::TerminalView(Terminal& terminal, TerminalCodes codes)
    : terminal_(terminal), codes_(std::move(codes)), size_(terminal.Size())
{
}

void TerminalView::Show(const ScreenModel& screen, CursorState cursor)
{
    model_ = screen;
    cursor_ = cursor;
    has_model_ = true;
    NoticeResize();
    Draw();
}

void TerminalView::CheckResize()
{
    if (NoticeResize() && has_model_) Draw();
}

bool TerminalView::ScreenVisible() const
{
    return size_.columns >= ScreenColumns && size_.rows >= ScreenRows;
}

// After a resize, or a continue after a stop, the terminal may show anything: the next draw is a
// whole one. The size itself
// is compared too, as the signal can be missed: while a command's process group owns the
// terminal, the signal goes to that group.
bool TerminalView::NoticeResize()
{
    const bool signalled = terminal_.TakeResize();
    const WindowSize size = terminal_.Size();
    if (!signalled && size.columns == size_.columns && size.rows == size_.rows) return false;
    size_ = size;
    shown_valid_ = false;
    notice_shown_ = false;
    cursor_shown_ = true; // unknown: a continue after a stop follows a farewell that showed it
    return true;
}

void TerminalView::Beep()
{
    terminal_.Write(codes_.beep);
}

std::string TerminalView::Farewell() const
{
    // The notice stands alone on its line of a cleared window: the run leaves an empty window
    // with the cursor at the start of that line, not the last screen cut to the window's size.
    if (notice_shown_)
        return codes_.reset_attributes + codes_.to_line_start + codes_.erase_line +
               codes_.show_cursor;
    return codes_.reset_attributes + codes_.MoveTo(cursor_.row, cursor_.column) +
           codes_.show_cursor;
}

std::string TerminalView::CutShortFarewell() const
{
    if (notice_shown_) return Farewell();
    return codes_.reset_attributes + codes_.MoveTo(ScreenRows, 1) + "\r\n" + codes_.show_cursor;
}

void TerminalView::OnFarewellChange(
    std::function<void(std::string_view, std::string_view)> on_farewell)
{
    on_farewell_ = std::move(on_farewell);
    // The new listener hears them even when they have not changed.
    farewell_ = Farewell();
    cut_short_farewell_ = CutShortFarewell();
    if (on_farewell_) on_farewell_(farewell_, cut_short_farewell_);
}

void TerminalView::ReportFarewell()
{
    std::string farewell = Farewell();
    std::string cut_short = CutShortFarewell();
    if (farewell == farewell_ && cut_short == cut_short_farewell_) return;
    farewell_ = std::move(farewell);
    cut_short_farewell_ = std::move(cut_short);
    if (on_farewell_) on_farewell_(farewell_, cut_short_farewell_);
}

void TerminalView::Draw()
{
    out_.clear();
    if (!ScreenVisible()) {
        if (!notice_shown_) ShowNotice();
    } else {
        DrawCells();
    }
    // Told before the bytes go out: a signal that comes once the user has seen them finds the
    // farewell that fits them.
    ReportFarewell();
    if (!out_.empty()) terminal_.Write(out_);
}

void TerminalView::ShowNotice()
{
    out_ += codes_.reset_attributes;
    out_ += codes_.hide_cursor;
    out_ += codes_.clear_whole_screen;
    out_ += SmallWindowNotice.substr(0, static_cast<std::size_t>(std::max(size_.columns - 1, 0)));
    notice_shown_ = true;
    shown_valid_ = false;
    cursor_shown_ = false;
    pen_known_ = false;
    at_row_ = 0;
}

void TerminalView::DrawCells()
{
    if (!shown_valid_) {
        // A terminal bigger than the screen keeps what it showed before outside the top left
        // 80x25: a whole draw starts from a cleared terminal.
        out_ += codes_.reset_attributes;
        out_ += codes_.clear_whole_screen;
        pen_known_ = false;
        at_row_ = 0;
    }
    if (cursor_shown_) {
        out_ += codes_.hide_cursor; // no cursor flitting over the cells being drawn
        cursor_shown_ = false;
    }
    constexpr std::size_t RowBytes = 2 * ScreenColumns;
    for (int row = 1; row <= ScreenRows; ++row) {
        const std::size_t row_start = RowBytes * static_cast<std::size_t>(row - 1);
        if (shown_valid_ && std::memcmp(model_.bytes.data() + row_start,
                                        shown_.bytes.data() + row_start, RowBytes) == 0)
            continue; // most looks change a row or two
        int column = 1;
        while (column <= ScreenColumns) {
            const std::size_t cell = 2 * ScreenModel::CellIndex(row, column);
            const std::uint8_t character = model_.bytes[cell];
            const std::uint8_t attribute = model_.bytes[cell + 1];
            if (shown_valid_ && shown_.bytes[cell] == character &&
                shown_.bytes[cell + 1] == attribute) {
                ++column;
                continue;
            }
            // A long run of blanks in one colour is cheaper erased than written (erasing takes
            // the background colour, but no reverse video).
            std::size_t run = BlankRun(row, column);
            const std::string& erase = codes_.erase[std::min<std::size_t>(run, ScreenColumns)];
            if (!erase.empty() && !ModesOf(codes_, attribute).reverse &&
                run > erase.size() + (column + run <= ScreenColumns ? 8 : 0)) {
                MoveTo(row, column);
                SetPen(attribute);
                out_ += erase;
                // Code 0 and the blank look alike, so the model's own codes are what shows.
                for (std::size_t at = 0; at < 2 * run; ++at)
                    shown_.bytes[cell + at] = model_.bytes[cell + at];
                column += static_cast<int>(run);
                continue;
            }
            MoveTo(row, column);
            SetPen(attribute);
            out_ += Cp437ToUtf8(Glyph(cell));
            shown_.bytes[cell] = character;
            shown_.bytes[cell + 1] = attribute;
            // After column 80 a terminal just 80 wide waits to wrap: the place is not known.
            at_column_ = column + 1;
            if (column == ScreenColumns) at_row_ = 0;
            ++column;
        }
    }
    shown_valid_ = true;
    if (cursor_.visible) {
        MoveTo(cursor_.row, cursor_.column);
        out_ += codes_.show_cursor;
        cursor_shown_ = true;
    }
}

// The glyph the cell at byte offset `cell` shows. Without colours a character in its own
// background's colour would come out plain to see: it is shown as the blank it looks like.
std::uint8_t TerminalView::Glyph(std::size_t cell) const
{
    const std::uint8_t attribute = model_.bytes[cell + 1];
    if (codes_.monochrome && (attribute & 0x0F) == ((attribute >> 4) & 0x07)) return ' ';
    return model_.bytes[cell];
}

// Blank cells in one attribute from (row, column) on, the changed cell included.
std::size_t TerminalView::BlankRun(int row, int column) const
{
    const std::size_t first = 2 * ScreenModel::CellIndex(row, column);
    if (!IsBlank(Glyph(first))) return 0;
    std::size_t run = 0;
    for (int at = column; at <= ScreenColumns; ++at, ++run) {
        const std::size_t cell = 2 * ScreenModel::CellIndex(row, at);
        if (!IsBlank(Glyph(cell)) || model_.bytes[cell + 1] != model_.bytes[first + 1]) break;
    }
    return run;
}

// The cheapest way there: nothing, a step right, writing the unchanged cells in between
// again, or an absolute move.
void TerminalView::MoveTo(int row, int column)
{
    if (at_row_ == row && at_column_ == column) return;
    const std::string* best = &codes_.MoveTo(row, column);
    if (at_row_ == row && at_column_ < column) {
        const int gap = column - at_column_;
        const std::string& right = codes_.move_right[static_cast<std::size_t>(gap)];
        if (!right.empty() && right.size() < best->size()) best = &right;
        // The cells in between are unchanged; written again in the pen's colour they cost
        // their glyphs' bytes.
        std::string again;
        bool same_colour = pen_known_;
        for (int at = at_column_; at < column && same_colour; ++at) {
            const std::size_t cell = 2 * ScreenModel::CellIndex(row, at);
            same_colour = model_.bytes[cell + 1] == pen_;
            again += Cp437ToUtf8(Glyph(cell));
        }
        if (same_colour && again.size() <= best->size()) {
            out_ += again;
            at_column_ = column;
            return;
        }
    }
    out_ += *best;
    at_row_ = row;
    at_column_ = column;
}

void TerminalView::SetPen(std::uint8_t attribute)
{
    if (pen_known_ && pen_ == attribute) return;
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const PenModes modes = ModesOf(codes_, attribute);
    int pen_foreground = pen_ & 0x0F;
    int pen_background = (pen_ >> 4) & 0x07;
    PenModes pen_modes = ModesOf(codes_, pen_);
    // A mode can only be switched off by resetting everything.
    if (!pen_known_ || (pen_modes.blink && !modes.blink) || (pen_modes.bold && !modes.bold) ||
        (pen_modes.reverse && !modes.reverse)) {
        out_ += codes_.reset_attributes;
        pen_foreground = pen_background = -1;
        pen_modes = {};
    }
    if (modes.blink && !pen_modes.blink) out_ += codes_.start_blink;
    if (modes.bold && !pen_modes.bold) out_ += codes_.start_bold;
    if (modes.reverse && !pen_modes.reverse) out_ += codes_.start_reverse;
    if (foreground != pen_foreground)
        out_ += codes_.foreground[static_cast<std::size_t>(foreground)];
    if (background != pen_background)
        out_ += codes_.background[static_cast<std::size_t>(background)];
    pen_ = attribute;
    pen_known_ = true;
}
