// console/terminal_session.cpp: the console's display and keyboard from standard input and output.
#include "console/terminal_session.h"

#include <cstdlib>
#include <string_view>

#include "console/byte_keyboard.h"
#include "console/screen_dump.h"
#include "console/terminal_codes.h"
#include "console/terminal_keyboard.h"
#include "console/terminal_view.h"
#include "system/exit_cleanup.h"

namespace {

class NothingShown : public Display {
public:
    void Show(const ScreenModel&, CursorState) override {}
};

bool TakesDirectColour()
{
    const char* colour_term = std::getenv("COLORTERM");
    if (colour_term == nullptr) return false;
    std::string_view value(colour_term);
    return value == "truecolor" || value == "24bit";
}

} // namespace

std::optional<std::string> OutputTerminalRefusal(int output_fd)
{
    if (!IsTerminal(output_fd)) return std::nullopt;
    return TerminalRefusal(std::getenv("TERM"));
}

TerminalSession::TerminalSession(ExitCleanup& cleanup, int input_fd, int output_fd)
    : cleanup_(cleanup), input_is_terminal_(IsTerminal(input_fd)),
      output_is_terminal_(IsTerminal(output_fd)), terminal_(input_fd, output_fd)
{
    cleanup_.InstallSignalHandlers();
    if (input_is_terminal_) raw_mode_.emplace(input_fd, cleanup_);

    if (output_is_terminal_) {
        auto view = std::make_unique<TerminalView>(
            terminal_, TerminfoTerminalCodes(nullptr, output_fd, TakesDirectColour()));
        view_ = view.get();
        view_->OnFarewellChange(
            [this, output_fd](std::string_view at_end, std::string_view cut_short) {
                cleanup_.SetTerminalFarewell(output_fd, at_end, cut_short);
            });
        shown_on_ = std::move(view);
    } else {
        shown_on_ = std::make_unique<NothingShown>();
    }
    display_ = shown_on_.get();
    if (const char* dump_path = std::getenv("JUKEBOX_SCREEN_DUMP"); dump_path && *dump_path) {
        dump_ = std::make_unique<ScreenDump>(*shown_on_, dump_path);
        display_ = dump_.get();
    }

    if (input_is_terminal_) {
        // Keys typed while the notice hides the screen wait until the window is big enough.
        keyboard_ = std::make_unique<TerminalKeyboard>(terminal_, [this] {
            if (view_ == nullptr) return true;
            view_->CheckResize();
            return view_->ScreenVisible();
        });
    } else {
        keyboard_ = std::make_unique<ByteKeyboard>(terminal_);
    }
}

TerminalSession::~TerminalSession()
{
    Restore();
}

void TerminalSession::Restore()
{
    // A window that changed size since the last draw gets the screen or the notice first, so
    // that the farewell fits what the window shows.
    if (view_ != nullptr) view_->CheckResize();
    cleanup_.RestoreTerminalNow();
}
