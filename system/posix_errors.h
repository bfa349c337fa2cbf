// system/posix_errors.h: the one place where a refusal by the host (an errno value) becomes the
// code an operation raises. The same errno gives different codes in different operations.
#pragma once

#include "common/error_code.h"

enum class ErrnoContext {
    OpenInput,  // opening an existing file for reading
    OpenOutput, // opening an existing file for writing
    Create,     // creating a file that is not there
    Delete,     // deleting a file
    Read,       // reading bytes of an open file
    Write,      // writing bytes, cutting or closing a file open for writing
    ImageOpen,  // opening a screen image file
    ImageRead,  // reading a screen image file's bytes
    Start,      // starting the command interpreter
};

// error is an errno value other than 0.
ErrorCode CodeForErrno(ErrnoContext context, int error) noexcept;

// The refusal of a directory listing as the name looked up in it sees it: a directory that is
// not there (ENOENT) makes the name's path the fault (ENOTDIR), not the name itself.
int ListingRefusal(int error) noexcept;
