// tests/console/keyboard_test.cpp: the terminal keyboard and the keyboard of redirected input.
#include <gtest/gtest.h>

#include "console/byte_keyboard.h"
#include "console/terminal_keyboard.h"
#include "tests/fakes/fake_terminal.h"

namespace {

const std::string Up{'\0', 72};
const std::string Down{'\0', 80};

TEST(TerminalKeyboard, DecodesWhatWasTypedWithoutWaiting)
{
    FakeTerminal terminal;
    TerminalKeyboard keyboard(terminal);
    EXPECT_EQ(keyboard.PollKey(), std::nullopt);
    terminal.Type("\x1b[Ax");
    EXPECT_EQ(keyboard.PollKey(), Up);
    EXPECT_EQ(keyboard.PollKey(), "x");
    EXPECT_EQ(keyboard.PollKey(), std::nullopt);
}

TEST(TerminalKeyboard, WaitingDecidesALoneEsc)
{
    FakeTerminal terminal;
    int wakes = 0;
    TerminalKeyboard keyboard(terminal, [&] {
        ++wakes;
        return true;
    });
    terminal.Type("\x1b");
    keyboard.WaitUntilReady(); // waits out the Esc decision
    EXPECT_GT(wakes, 0);
    EXPECT_EQ(keyboard.PollKey(), "\x1b");
    EXPECT_THROW(keyboard.WaitUntilReady(), InputExhausted); // nothing more will come
}

TEST(TerminalKeyboard, AKeyFoundWhileWaitingIsTheNextPolled)
{
    FakeTerminal terminal;
    TerminalKeyboard keyboard(terminal);
    terminal.Type("\x1bOPq");
    keyboard.WaitUntilReady();
    EXPECT_EQ(keyboard.PollKey(), std::string({'\0', 59}));
    EXPECT_EQ(keyboard.PollKey(), "q");
}

// The bytes of a sequence that came together are one key, however long the keyboard is kept from
// looking at them after the first (here every look at the clock finds it a little later).
TEST(TerminalKeyboard, ASequenceReadWhileWaitingIsOneKeyHoweverLateItIsLookedAt)
{
    FakeTerminal terminal;
    auto now = KeyDecoder::Clock::time_point{};
    TerminalKeyboard keyboard(terminal, {}, [&] { return now += 2 * LoneEscapeWait; });
    terminal.Type("\x1b[Bq");
    keyboard.WaitUntilReady();
    EXPECT_EQ(keyboard.PollKey(), Down);
    EXPECT_EQ(keyboard.PollKey(), "q");
}

// While the notice hides the screen, keys are read and decoded but held, in order, until the
// screen can be seen again.
TEST(TerminalKeyboard, HoldsKeysWhileTheScreenCannotBeSeen)
{
    FakeTerminal terminal;
    bool visible = false;
    TerminalKeyboard keyboard(terminal, [&] { return visible; });
    terminal.Type("\x1b[Bq");
    EXPECT_EQ(keyboard.PollKey(), std::nullopt);
    EXPECT_TRUE(terminal.input.empty()); // read, not left behind
    // Hidden, a wait goes on past the held keys; the fake's wait for ever ends the input.
    EXPECT_THROW(keyboard.WaitUntilReady(), InputExhausted);
    visible = true;
    keyboard.WaitUntilReady();
    EXPECT_EQ(keyboard.PollKey(), Down);
    EXPECT_EQ(keyboard.PollKey(), "q");
    EXPECT_EQ(keyboard.PollKey(), std::nullopt);
}

TEST(ByteKeyboard, GivesEachByteAsOneKeyUntilTheInputEnds)
{
    FakeTerminal input;
    input.Type(std::string("H\x1b[A\0", 5));
    input.input_ended = true;
    ByteKeyboard keyboard(input);
    for (const std::string& expected : {std::string("H"), std::string("\x1b"), std::string("["),
                                        std::string("A"), std::string(1, '\0')}) {
        keyboard.WaitUntilReady();
        EXPECT_EQ(keyboard.PollKey(), expected);
    }
    EXPECT_THROW(keyboard.PollKey(), InputExhausted);
    EXPECT_THROW(keyboard.WaitUntilReady(), InputExhausted);
}

} // namespace
