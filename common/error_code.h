// common/error_code.h: the codes a failing operation raises, and the exception that carries one.
#pragma once

#include <cstdint>
#include <exception>

enum class ErrorCode : std::int16_t {
    IllegalArgument = 5, // "Illegal function call"
    OutOfMemory = 7,
    TypeMismatch = 13,
    OutOfStringSpace = 14,
    DeviceTimeout = 24,
    DeviceFault = 25,
    OutOfPaper = 27,
    BadFileNameOrNumber = 52,
    FileNotFound = 53,
    BadFileMode = 54,
    FileAlreadyOpen = 55,
    DeviceIoError = 57,
    FileAlreadyExists = 58,
    DiskFull = 61,
    InputPastEnd = 62,
    BadFileName = 64,
    TooManyFiles = 67,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

// The host's own text for a code, as the last-resort report shows it.
const char* HostText(ErrorCode code) noexcept;

struct Failure : std::exception {
    explicit Failure(ErrorCode raised) noexcept : code(raised) {}
    const char* what() const noexcept override { return HostText(code); }
    ErrorCode code;
};

[[noreturn]] inline void Raise(ErrorCode code)
{
    throw Failure(code);
}
