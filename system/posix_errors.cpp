// system/posix_errors.cpp: errno values sorted into the reasons the jukebox's error codes stand
// for, per operation.
#include "system/posix_errors.h"

#include <cerrno>

namespace {

enum class Reason {
    NotFound,         // no such file
    NoDirectory,      // a directory on the path does not exist
    Locked,           // held by another program, or the medium is write-protected
    AccessRefused,    // any other refusal of access
    NoDirectoryEntry, // no room for a new file, or no file handle left
    DiskFull,
    NoMemory,
    BadName,
    NoDevice,
    NoMedium,
    UnknownMedium,
    HardwareFault,
    Other,
};

Reason ReasonFor(int error) noexcept
{
    switch (error) {
    case ENOENT: return Reason::NotFound;
    case ENOTDIR: return Reason::NoDirectory;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
    case EDEADLK:
    case ENOLCK:
    case EROFS: return Reason::Locked;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case EEXIST:
    case EBADF: return Reason::AccessRefused;
    case EMFILE:
    case ENFILE:
    case EMLINK: return Reason::NoDirectoryEntry;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return Reason::DiskFull;
    case ENOMEM: return Reason::NoMemory;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return Reason::BadName;
    case ENXIO:
    case ENODEV: return Reason::NoDevice;
#ifdef ENOMEDIUM
    case ENOMEDIUM: return Reason::NoMedium;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE: return Reason::UnknownMedium;
#endif
    case EIO: return Reason::HardwareFault;
    default: return Reason::Other;
    }
}

// Codes every context shares: the host's hardware reports and its lack of memory.
bool SharedCode(Reason reason, ErrorCode& code) noexcept
{
    switch (reason) {
    case Reason::Locked: code = ErrorCode::PermissionDenied; return true;
    case Reason::NoMemory: code = ErrorCode::OutOfMemory; return true;
    case Reason::NoDevice: code = ErrorCode::DeviceUnavailable; return true;
    case Reason::NoMedium: code = ErrorCode::DiskNotReady; return true;
    case Reason::UnknownMedium: code = ErrorCode::DiskMediaError; return true;
    case Reason::HardwareFault: code = ErrorCode::DeviceIoError; return true;
    default: return false;
    }
}

ErrorCode OpenCode(Reason reason, ErrorCode otherwise) noexcept
{
    switch (reason) {
    case Reason::NotFound: return ErrorCode::FileNotFound;
    case Reason::NoDirectory: return ErrorCode::PathNotFound;
    case Reason::AccessRefused: return ErrorCode::PathFileAccessError;
    case Reason::BadName: return ErrorCode::BadFileName;
    default: return otherwise;
    }
}

} // namespace

ErrorCode CodeForErrno(ErrnoContext context, int error) noexcept
{
    // A host out of memory or out of processes is short of memory as the jukebox sees it; any
    // other reason (missing, not executable, not a program) is an illegal function call.
    if (context == ErrnoContext::Start)
        return error == ENOMEM || error == EAGAIN ? ErrorCode::OutOfMemory
                                                  : ErrorCode::IllegalArgument;
    const Reason reason = ReasonFor(error);
    ErrorCode code{};
    if (SharedCode(reason, code)) return code;
    switch (context) {
    case ErrnoContext::OpenInput:
    case ErrnoContext::ImageOpen: return OpenCode(reason, ErrorCode::FileNotFound);
    case ErrnoContext::OpenOutput:
    case ErrnoContext::Create:
        if (reason == Reason::DiskFull) return ErrorCode::TooManyFiles;
        return OpenCode(reason, ErrorCode::TooManyFiles);
    case ErrnoContext::Delete:
        if (reason == Reason::AccessRefused) return ErrorCode::PathFileAccessError;
        if (reason == Reason::NoDirectory) return ErrorCode::PathNotFound;
        return ErrorCode::FileNotFound;
    case ErrnoContext::Read: return ErrorCode::PathFileAccessError;
    case ErrnoContext::Write:
        if (reason == Reason::DiskFull) return ErrorCode::DiskFull;
        return ErrorCode::PathFileAccessError;
    case ErrnoContext::ImageRead: return ErrorCode::BadFileMode;
    case ErrnoContext::Start: break;
    }
    return ErrorCode::FileNotFound;
}

int ListingRefusal(int error) noexcept
{
    return error == ENOENT ? ENOTDIR : error;
}
