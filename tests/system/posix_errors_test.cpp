// tests/system/posix_errors_test.cpp: the host's refusals sorted into codes, operation by
// operation.
#include "system/posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct ErrnoCase {
    ErrnoContext context;
    int error;
    ErrorCode code;
};

constexpr ErrnoCase ErrnoCases[] = {
    {ErrnoContext::OpenInput, ENOENT, ErrorCode::FileNotFound},
    {ErrnoContext::OpenInput, ENOTDIR, ErrorCode::PathNotFound},
    {ErrnoContext::OpenInput, EACCES, ErrorCode::PathFileAccessError},
    {ErrnoContext::OpenInput, EISDIR, ErrorCode::PathFileAccessError},
    {ErrnoContext::OpenInput, EAGAIN, ErrorCode::PermissionDenied},
    {ErrnoContext::OpenInput, EMFILE, ErrorCode::FileNotFound},
    {ErrnoContext::OpenInput, EOVERFLOW, ErrorCode::FileNotFound},
    {ErrnoContext::OpenOutput, EMFILE, ErrorCode::TooManyFiles},
    {ErrnoContext::OpenOutput, ELOOP, ErrorCode::PathFileAccessError},
    {ErrnoContext::OpenOutput, EOVERFLOW, ErrorCode::TooManyFiles},
    {ErrnoContext::Create, ENOSPC, ErrorCode::TooManyFiles},
    {ErrnoContext::Create, EDQUOT, ErrorCode::TooManyFiles},
    {ErrnoContext::Create, ENOENT, ErrorCode::FileNotFound},
    {ErrnoContext::Create, EPERM, ErrorCode::PathFileAccessError},
    {ErrnoContext::Create, EROFS, ErrorCode::PermissionDenied},
    {ErrnoContext::Delete, EACCES, ErrorCode::PathFileAccessError},
    {ErrnoContext::Delete, EISDIR, ErrorCode::PathFileAccessError},
    {ErrnoContext::Delete, ENOENT, ErrorCode::FileNotFound},
    {ErrnoContext::Delete, EOVERFLOW, ErrorCode::FileNotFound},
    {ErrnoContext::Delete, EBUSY, ErrorCode::PermissionDenied},
    {ErrnoContext::Read, EIO, ErrorCode::DeviceIoError},
    {ErrnoContext::Read, EWOULDBLOCK, ErrorCode::PermissionDenied},
    {ErrnoContext::Read, EBADF, ErrorCode::PathFileAccessError},
    {ErrnoContext::Write, ENOSPC, ErrorCode::DiskFull},
    {ErrnoContext::Write, EDQUOT, ErrorCode::DiskFull},
    {ErrnoContext::Write, EFBIG, ErrorCode::DiskFull},
    {ErrnoContext::Write, EIO, ErrorCode::DeviceIoError},
    {ErrnoContext::Write, EPERM, ErrorCode::PathFileAccessError},
    {ErrnoContext::ImageOpen, ENOENT, ErrorCode::FileNotFound},
    {ErrnoContext::ImageOpen, ENOTDIR, ErrorCode::PathNotFound},
    {ErrnoContext::ImageOpen, EACCES, ErrorCode::PathFileAccessError},
    {ErrnoContext::ImageOpen, ETXTBSY, ErrorCode::PermissionDenied},
    {ErrnoContext::ImageOpen, EIO, ErrorCode::DeviceIoError},
    {ErrnoContext::ImageOpen, ENOMEDIUM, ErrorCode::DiskNotReady},
    {ErrnoContext::ImageOpen, EMEDIUMTYPE, ErrorCode::DiskMediaError},
    {ErrnoContext::ImageRead, EISDIR, ErrorCode::BadFileMode},
    {ErrnoContext::ImageRead, EIO, ErrorCode::DeviceIoError},
    {ErrnoContext::OpenOutput, ENOMEM, ErrorCode::OutOfMemory},
    {ErrnoContext::Delete, ENXIO, ErrorCode::DeviceUnavailable},
    {ErrnoContext::Start, ENOMEM, ErrorCode::OutOfMemory},
    {ErrnoContext::Start, EAGAIN, ErrorCode::OutOfMemory},
    {ErrnoContext::Start, ENOENT, ErrorCode::IllegalArgument},
    {ErrnoContext::Start, EACCES, ErrorCode::IllegalArgument},
    {ErrnoContext::Start, ENOEXEC, ErrorCode::IllegalArgument},
    {ErrnoContext::Start, EIO, ErrorCode::IllegalArgument},
};

TEST(PosixErrors, GivesEachOperationItsCode)
{
    for (const auto& test_case : ErrnoCases) {
        EXPECT_EQ(CodeForErrno(test_case.context, test_case.error), test_case.code)
            << "context " << static_cast<int>(test_case.context) << ", errno " << test_case.error;
    }
}

TEST(PosixErrors, AMissingDirectoryOfAListingIsAPathNotFound)
{
    EXPECT_EQ(ListingRefusal(ENOENT), ENOTDIR);
    EXPECT_EQ(ListingRefusal(EACCES), EACCES);
    EXPECT_EQ(CodeForErrno(ErrnoContext::Delete, ListingRefusal(ENOENT)), ErrorCode::PathNotFound);
    EXPECT_EQ(CodeForErrno(ErrnoContext::OpenInput, ListingRefusal(ENOENT)),
              ErrorCode::PathNotFound);
}

} // namespace
