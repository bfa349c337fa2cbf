// tests/jukebox/error_recovery_test.cpp: what error recovery does with each code when a step of
// the archive picker fails: the message in the colour in force and the key prompt, then a retry
// or the next step; and a failure during its key wait ending through the last-resort report.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <variant>

#include "jukebox/error_recovery.h"
#include "tests/support/phase_fixtures.h"

namespace {

// A keyboard whose script holds failures among the keys: the read that meets one raises it, so
// the step reading the key fails with that code.
class FaultyKeyboard : public Keyboard {
public:
    void Push(std::string key) { events_.emplace_back(std::move(key)); }
    void Fail(ErrorCode code) { events_.emplace_back(code); }
    std::size_t Pending() const { return events_.size(); }

    std::optional<std::string> PollKey() override
    {
        if (events_.empty()) return std::nullopt;
        const Event event = events_.front();
        events_.pop_front();
        if (const auto* code = std::get_if<ErrorCode>(&event)) Raise(*code);
        return std::get<std::string>(event);
    }
    void WaitUntilReady() override
    {
        if (events_.empty()) throw InputExhausted{};
    }

private:
    using Event = std::variant<std::string, ErrorCode>;
    std::deque<Event> events_;
};

// The rig of the phase tests with the faulty keyboard in place of the scripted one, on the
// archive grid of three archives.
struct FaultyRig : JukeboxRigOn<FaultyKeyboard> {
    FaultyRig()
    {
        files.Add("TRUVONE1.PIC", ScreenImageFile(GridPicture));
        for (int row = 1; row <= 3; ++row)
            jukebox.EntryTable.SetName(static_cast<Integer>(row), Numbered("A", row));
        jukebox.ListEnd = 4;
    }
};

// The decision table: the codes with a message of their own and those retried.
const std::map<int, std::string> Messages = {
    {7, "OUT OF MEMORY"},
    {24, "DEVICE TIMEOUT"},
    {25, "TURN ON YOUR PRINTER"},
    {27, "PRINTER IS OUT OF PAPER"},
    {53, "FILE NOT FOUND"},
    {55, "FILE ALREADY OPEN"},
    {57, "DEVICE I/O ERROR"},
    {58, "FILE ALREADY EXISTS"},
    {61, "DISK FULL"},
    {62, "INPUT PAST END OF FILE"},
    {64, "BAD FILE NAME"},
    {67, "TO MANY FILES OPEN"},
    {68, "DEVICE UNAVAILABLE"},
    {70, "PERMISSION DENIED"},
    {71, "DISK NOT READY"},
    {72, "DISK MEDIA ERROR"},
    {76, "PATH NOT FOUND"},
};
const std::set<int> Retried = {13, 24, 25, 27};

// Down, then a failure of the next key read, then Enter. Retry reads the key again, so Enter
// picks the second archive; continue goes on with the key text of the last read, which repeats
// Down, so Enter picks the third.
TEST(ErrorRecovery, ShowsEachCodesMessageAndRetriesOrGoesOn)
{
    for (int number = 1; number <= 255; ++number) {
        SCOPED_TRACE(number);
        const bool retried = Retried.contains(number);
        const bool silent = number == 13;
        const auto listed = Messages.find(number);
        const std::string message = listed != Messages.end() ? listed->second : "UNSPECIFIED ERROR";
        FaultyRig rig;
        rig.keys.Push(ScriptedKeys::Down);
        rig.keys.Fail(static_cast<ErrorCode>(number));
        if (!silent) rig.keys.Push("k");
        rig.keys.Push(ScriptedKeys::Enter);

        rig.jukebox.PickArchive();

        EXPECT_EQ(rig.jukebox.ChosenArchive, retried ? "A002" : "A003");
        EXPECT_EQ(rig.keys.Pending(), 0u);
        if (silent) {
            EXPECT_EQ(CellsAt(rig.console.Screen(), 1, 1, 80), CellsAt(GridPicture, 1, 1, 80));
            EXPECT_EQ(CellsAt(rig.console.Screen(), 2, 1, 80), CellsAt(GridPicture, 2, 1, 80));
        } else {
            // No colour of its own: the highlight's colour was in force when the read failed.
            EXPECT_EQ(TrimTrailingBlanks(CellsAt(rig.console.Screen(), 1, 1, 80).text), message);
            EXPECT_EQ(CellsAt(rig.console.Screen(), 1, 1, message.size()),
                      (CellRun{message, 0x70}));
            EXPECT_EQ(CellsAt(rig.console.Screen(), 2, 1, 25),
                      (CellRun{"PRESS ANY KEY TO CONTINUE", 0x70}));
        }
    }
}

// Code 13 only moves the text cursor to the first column of its row, then the step runs again.
TEST(ErrorRecovery, TypeMismatchMovesTheCursorToTheRowsStart)
{
    FaultyRig rig;
    rig.keys.Fail(ErrorCode::TypeMismatch);
    rig.keys.Push(ScriptedKeys::Enter);

    rig.jukebox.PickArchive();

    // The prompt's last line ended at row 12, column 69.
    EXPECT_EQ(rig.console.Row(), 12);
    EXPECT_EQ(rig.console.Column(), 1);
    EXPECT_EQ(rig.jukebox.ChosenArchive, "A001");
}

// A second failure while recovery waits for its key is not handled again: the run ends through
// the last-resort report, written below the message.
TEST(ErrorRecovery, AFailureDuringItsKeyWaitEndsThroughTheReport)
{
    FaultyRig rig;
    rig.keys.Fail(ErrorCode::FileNotFound);
    rig.keys.Fail(ErrorCode::DeviceIoError);
    rig.keys.Push(ScriptedKeys::Enter);

    std::optional<UnrecoveredFailure> failure;
    try {
        rig.jukebox.PickArchive();
    } catch (const UnrecoveredFailure& raised) {
        failure = raised;
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, ErrorCode::DeviceIoError);
    EXPECT_EQ(rig.keys.Pending(), 1u); // Enter was never read
    FatalErrorReport(rig.console, failure->code, failure->where, false,
                     [&] { rig.channels.CloseAllChannels(); });

    EXPECT_EQ(CellsAt(rig.console.Screen(), 1, 1, 14).text, "FILE NOT FOUND");
    EXPECT_EQ(CellsAt(rig.console.Screen(), 2, 1, 25).text, "PRESS ANY KEY TO CONTINUE");
    EXPECT_TRUE(std::regex_match(
        CellsAt(rig.console.Screen(), 4, 1, 66).text,
        std::regex(
            "Device I/O error in line 0 of module TRUVONEX at address [0-9A-F]{4}:[0-9A-F]{4}")));
}

} // namespace
