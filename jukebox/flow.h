// jukebox/flow.h: one step of the flow, and the tests between steps.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <utility>

#include "common/error_code.h"

enum class Resume { Retry, Continue };

// Where a step stands in the program: the phase and the source line of its Step.
struct StepLocation {
    std::uint16_t phase = 0;
    std::uint16_t line = 0;
};

// A failure that no recovery handles: raised after recovery was switched off, or while recovery
// itself ran. Only main catches it, for the last-resort report.
struct UnrecoveredFailure {
    ErrorCode code;
    StepLocation where;
};

class Flow {
public:
    explicit Flow(std::function<Resume(ErrorCode)> recover) : recover_(std::move(recover)) {}

    template <std::invocable Action> void Step(Action&& action, unsigned line = __builtin_LINE())
    {
        for (;;) {
            try {
                action();
                return;
            } catch (const Failure& failure) {
                const StepLocation where{phase_, static_cast<std::uint16_t>(line)};
                if (!recovery_on_) throw UnrecoveredFailure{failure.code, where};
                if (Recover(failure.code, where) == Resume::Continue) return;
            }
        }
    }

    // A test that fails and is continued counts as held: the guarded branch runs.
    template <std::predicate Test> bool Holds(Test&& test, unsigned line = __builtin_LINE())
    {
        bool held = true;
        Step([&] { held = test(); }, line);
        return held;
    }

    void SwitchRecoveryOff() { recovery_on_ = false; }
    bool RecoveryOn() const { return recovery_on_; }
    void EnterPhase(std::uint16_t phase) { phase_ = phase; }
    std::uint16_t CurrentPhase() const { return phase_; }

private:
    Resume Recover(ErrorCode code, StepLocation where)
    {
        if (recovering_) throw UnrecoveredFailure{code, where};
        recovering_ = true;
        try {
            const Resume resume = recover_(code);
            recovering_ = false;
            return resume;
        } catch (const Failure& second) {
            recovering_ = false;
            throw UnrecoveredFailure{second.code, where};
        } catch (...) {
            recovering_ = false;
            throw;
        }
    }

    std::function<Resume(ErrorCode)> recover_;
    bool recovery_on_ = true;
    bool recovering_ = false;
    std::uint16_t phase_ = 0;
};
