// tests/support/failure_code.h: the code an operation fails with, for the tests of the codes.
#pragma once

#include <optional>

#include "common/error_code.h"

// The code the action raised, or nothing when it did not fail.
template <class Action> std::optional<ErrorCode> CodeOf(Action&& action)
{
    try {
        action();
    } catch (const Failure& failure) {
        return failure.code;
    }
    return std::nullopt;
}
