// The POSIX calls whose form differs between kernels, for file_posix.cpp: the
// Linux build's in lock_linux.cpp and disk_linux.cpp, and their counterparts
// in lock_portable.cpp and disk_portable.cpp, POSIX.1-2008 only, built on every
// other POSIX system and on Linux with BVQ_PORTABLE_POSIX. Inside src/platform/ only.
#pragma once

#include <sys/stat.h>

#include "platform/file.h"

namespace platform::posix {

// The lock of that kind on the whole file (see Calls::try_lock).
LockResult try_lock(Handle h, LockKind kind, Error& err);

// The file's (or folder's) data on the disk: 0 or the errno.
Error flush_fd(int fd);
// See Calls::make_room.
Error make_room(Handle h, int64_t offset, int64_t length);
// A stat's access and modification times in nanoseconds.
int64_t accessed_ns(const struct stat& st);
int64_t modified_ns(const struct stat& st);

}  // namespace platform::posix
