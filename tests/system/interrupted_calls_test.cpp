// tests/system/interrupted_calls_test.cpp: calls cut short by a signal are made again, through a
// call that is interrupted on purpose and through real signals, and nothing is lost or written
// twice.
#include "system/interrupted_calls.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// A host call that fails with EINTR the first interruptions times it is made, then does what
// the script says: each later call moves up to its step's bytes, or fails with the step's errno.
class InterruptedCall {
public:
    struct Step {
        long moved;    // bytes the call moves at most; -1: the call fails
        int error = 0; // errno of a failure
    };
    InterruptedCall(int interruptions, std::vector<Step> steps)
        : interruptions_(interruptions), steps_(std::move(steps))
    {
    }

    long operator()(std::size_t left)
    {
        ++calls_;
        if (interruptions_ > 0) {
            --interruptions_;
            errno = EINTR;
            return -1;
        }
        const Step step = next_ < steps_.size() ? steps_[next_++] : Step{0};
        if (step.moved < 0) {
            errno = step.error;
            return -1;
        }
        // An interruption after every piece, as a signal that comes again and again would.
        interruptions_ = 1;
        return std::min(step.moved, static_cast<long>(left));
    }
    int Calls() const { return calls_; }

private:
    int interruptions_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int calls_ = 0;
};

TEST(RetryInterrupted, MakesTheCallAgainUntilItIsNotInterrupted)
{
    int calls = 0;
    const int result = RetryInterrupted([&] {
        if (++calls <= 3) {
            errno = EINTR;
            return -1;
        }
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(calls, 4);
}

TEST(RetryInterrupted, GivesAnyOtherFailureBackAtOnce)
{
    for (const int error : {EAGAIN, EBADF, ENOSPC}) {
        int calls = 0;
        const int result = RetryInterrupted([&] {
            ++calls;
            errno = error;
            return -1;
        });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, error);
        EXPECT_EQ(calls, 1) << error;
    }
}

TEST(TransferAll, MovesEveryByteOnceThroughInterruptionsAndShortMoves)
{
    const std::string source = "The quick brown fox jumps over the lazy dog";
    std::string copied;
    InterruptedCall host(2, {{5}, {1}, {100}});
    const Transfer transfer = TransferAll(source.size(), [&](std::size_t done, std::size_t left) {
        const long moved = host(left);
        if (moved > 0) copied.append(source, done, static_cast<std::size_t>(moved));
        return moved;
    });
    EXPECT_EQ(transfer.done, source.size());
    EXPECT_EQ(transfer.error, 0);
    EXPECT_EQ(copied, source);
    EXPECT_EQ(host.Calls(), 2 + 3 + 2); // two interruptions first, one after each short move
}

TEST(TransferAll, StopsAtAFailureOrAnEmptyMoveWithWhatWasDone)
{
    struct Case {
        std::vector<InterruptedCall::Step> steps;
        std::size_t done;
        int error;
    };
    const Case cases[] = {
        {{{4}, {-1, ENOSPC}}, 4, ENOSPC}, // refused after a piece
        {{{-1, EIO}}, 0, EIO},            // refused at once
        {{{6}, {0}}, 6, 0},               // the other side takes nothing more: a full disk
    };
    for (const Case& c : cases) {
        InterruptedCall host(1, c.steps);
        const Transfer transfer =
            TransferAll(10, [&](std::size_t, std::size_t left) { return host(left); });
        EXPECT_EQ(transfer.done, c.done);
        EXPECT_EQ(transfer.error, c.error);
    }
}

std::atomic<int> interruptions{0};

extern "C" void CountInterruption(int)
{
    interruptions.fetch_add(1);
}

// The real host: a read that waits on an empty pipe while signals come, handled without
// SA_RESTART so that each one cuts the waiting read short, gets the byte written after them.
TEST(RetryInterrupted, AReadWaitingThroughRealSignalsGetsItsByte)
{
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = CountInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the host gives EINTR back
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    interruptions = 0;
    constexpr int Signals = 20;
    const pthread_t reader = pthread_self();
    std::thread sender([&] {
        // Each signal is sent once the one before was handled, so that none merges with it.
        for (int sent = 0; sent < Signals; ++sent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pthread_kill(reader, SIGUSR1);
            while (interruptions.load() <= sent)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const char byte = 'x';
        EXPECT_EQ(write(ends[1], &byte, 1), 1);
    });
    char got = 0;
    const long count = ReadSome(ends[0], &got, 1);
    sender.join();
    sigaction(SIGUSR1, &before, nullptr);
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(got, 'x');
    EXPECT_EQ(interruptions.load(), Signals);
}

} // namespace
