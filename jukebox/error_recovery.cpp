// jukebox/error_recovery.cpp: the decision table, the recovery routine and the last-resort report.
#include "jukebox/error_recovery.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "console/console.h"
#include "jukebox/jukebox.h"

namespace {
constexpr auto ReportPause = std::chrono::milliseconds(300);

struct DecisionRow {
    ErrorCode code;
    RecoveryRule rule;
};

constexpr DecisionRow DecisionTable[] = {
    {ErrorCode::OutOfMemory, {"OUT OF MEMORY", Resume::Continue}},
    {ErrorCode::TypeMismatch, {nullptr, Resume::Retry}},
    {ErrorCode::DeviceTimeout, {"DEVICE TIMEOUT", Resume::Retry}},
    {ErrorCode::DeviceFault, {"TURN ON YOUR PRINTER", Resume::Retry}},
    {ErrorCode::OutOfPaper, {"PRINTER IS OUT OF PAPER", Resume::Retry}},
    {ErrorCode::FileNotFound, {"FILE NOT FOUND", Resume::Continue}},
    {ErrorCode::FileAlreadyOpen, {"FILE ALREADY OPEN", Resume::Continue}},
    {ErrorCode::DeviceIoError, {"DEVICE I/O ERROR", Resume::Continue}},
    {ErrorCode::FileAlreadyExists, {"FILE ALREADY EXISTS", Resume::Continue}},
    {ErrorCode::DiskFull, {"DISK FULL", Resume::Continue}},
    {ErrorCode::InputPastEnd, {"INPUT PAST END OF FILE", Resume::Continue}},
    {ErrorCode::BadFileName, {"BAD FILE NAME", Resume::Continue}},
    {ErrorCode::TooManyFiles, {"TO MANY FILES OPEN", Resume::Continue}},
    {ErrorCode::DeviceUnavailable, {"DEVICE UNAVAILABLE", Resume::Continue}},
    {ErrorCode::PermissionDenied, {"PERMISSION DENIED", Resume::Continue}},
    {ErrorCode::DiskNotReady, {"DISK NOT READY", Resume::Continue}},
    {ErrorCode::DiskMediaError, {"DISK MEDIA ERROR", Resume::Continue}},
    {ErrorCode::PathNotFound, {"PATH NOT FOUND", Resume::Continue}},
};
} // namespace

RecoveryRule RecoveryRuleFor(ErrorCode code)
{
    for (const auto& row : DecisionTable) {
        if (row.code == code) return row.rule;
    }
    return {"UNSPECIFIED ERROR", Resume::Continue};
}

std::string FatalLocationText(StepLocation where)
{
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(where.phase),
                  static_cast<unsigned>(where.line));
    return std::string(" in line 0 of module TRUVONEX at address ") + address;
}

// The handler sets no colour: the message appears in whatever colour the failed step left.
Resume Jukebox::ErrorRecovery(ErrorCode code)
{
    const RecoveryRule rule = RecoveryRuleFor(code);
    if (rule.message == nullptr) {
        const Integer row = console_.CursorRowQuery();
        console_.MoveCursor(row, 1);
        return rule.resume;
    }
    console_.MoveCursor(1, 1);
    console_.WriteText(rule.message, true);
    console_.WriteText("PRESS ANY KEY TO CONTINUE", true);
    console_.WaitKey();
    return rule.resume;
}

void FatalErrorReport(Console& console, ErrorCode code, StepLocation where, bool ask_for_key,
                      const std::function<void()>& close_channels)
{
    console.WriteText("", true);
    console.WriteText(std::string(HostText(code)) + FatalLocationText(where), false);
    console.WriteText("", true);
    close_channels();
    if (ask_for_key) {
        console.WriteText("", true);
        console.WriteText("Hit any key to return to system", false);
        console.Present();
        std::this_thread::sleep_for(ReportPause);
        // Input that ends meanwhile (a terminal hung up) ends the wait: the program ends anyway.
        try {
            while (!console.PollKey().empty()) {
            }
            console.WaitKey();
        } catch (const InputExhausted&) {
        }
        console.WriteText("", true);
    }
}
