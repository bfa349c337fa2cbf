// tools/zip/archive_library.h: libzip's handle of an open archive, shared by the archive's
// reading of its directory and of its members.
#pragma once

#include <zip.h>

#include "tools/zip/archive.h"

struct Archive::Library {
    zip_t* handle = nullptr;
    ~Library()
    {
        if (handle != nullptr) zip_discard(handle);
    }
};
