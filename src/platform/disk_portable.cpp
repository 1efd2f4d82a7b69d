// The disk on POSIX systems but Linux (and on Linux with BVQ_PORTABLE_POSIX):
// a flush past the drive's cache where the system has one (F_FULLFSYNC on
// macOS, where fsync stops at the drive), no room made ahead (posix_fallocate
// would lengthen the file; the save writes the file's own bytes first, which
// allocates them), the times of a stat as POSIX.1-2008 names them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix.h"

// macOS keeps the times under names of its own.
#ifdef __APPLE__
#define st_atim st_atimespec
#define st_mtim st_mtimespec
#endif

namespace platform::posix {

Error flush_fd(int fd) {
#ifdef F_FULLFSYNC
    if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
    // A file system that has no such flush (a network one) has fsync still.
    if (errno != ENOTSUP && errno != EINVAL && errno != ENOTTY) return errno;
#endif
    return ::fsync(fd) == 0 ? 0 : errno;
}

Error make_room(Handle, int64_t, int64_t) {
    return 0;
}

int64_t accessed_ns(const struct stat& st) {
    return int64_t(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec;
}

int64_t modified_ns(const struct stat& st) {
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace platform::posix
