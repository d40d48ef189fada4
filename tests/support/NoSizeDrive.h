#pragma once

// System calls under which every file system reports no size at all, as some FUSE drivers do
// (0 blocks, none free). Install with platform::TScopedSysCalls.

#include "platform/SysCalls.h"

#include <sys/statvfs.h>

namespace testing_support {

class TNoSizeDrive : public platform::TSysCalls {
public:
    int Statvfs(const char* path, struct statvfs* out) override
    {
        const int result = TSysCalls::Statvfs(path, out);
        if (result == 0) {
            out->f_blocks = 0;
            out->f_bfree = 0;
            out->f_bavail = 0;
        }
        return result;
    }
};

} // namespace testing_support
