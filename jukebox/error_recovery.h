// jukebox/error_recovery.h: what error recovery does with each code, and the last-resort report.
#pragma once

#include <functional>
#include <string>

#include "common/error_code.h"
#include "jukebox/flow.h"

class Console;

struct RecoveryRule {
    const char* message; // nullptr: code 13, which only moves the cursor
    Resume resume;
};

// The decision table, first matching row.
RecoveryRule RecoveryRuleFor(ErrorCode code);

// "in line 0 of module TRUVONEX at address PPPP:LLLL": the line the report writes after the
// host's text, with the failing step's phase and source line as the address.
std::string FatalLocationText(StepLocation where);

// The last-resort report on the console. Every channel is closed through close_channels before
// the key prompt, which is shown only when ask_for_key (keyboard and screen are the terminal).
void FatalErrorReport(Console& console, ErrorCode code, StepLocation where, bool ask_for_key,
                      const std::function<void()>& close_channels);
