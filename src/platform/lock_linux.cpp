// The lock on Linux: both kinds a program may take there, flock and a record
// lock, which are separate lists on this kernel.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/posix.h"

namespace platform {

unsigned lock_kinds() {
    return LOCKS_FLOCK | LOCKS_RECORD;
}

namespace posix {

// A flock, then a record lock over the whole file, which conflicts with POSIX
// and open file description locks alike. Either held elsewhere is HELD; ours
// go with the descriptor.
LockResult try_lock(Handle h, LockKind kind, Error& err) {
    const int fd = int(h);
    const bool shared = kind == LockKind::SHARED;
    if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        err = errno;
        return err == EWOULDBLOCK ? LockResult::HELD : LockResult::FAILED;
    }
    struct flock range {};
    range.l_type = shared ? F_RDLCK : F_WRLCK;
    range.l_whence = SEEK_SET;
    int r = ::fcntl(fd, F_OFD_SETLK, &range);
    // A kernel without open file description locks: the process's own record
    // lock keeps others out just the same while it is held.
    if (r != 0 && errno == EINVAL) r = ::fcntl(fd, F_SETLK, &range);
    if (r == 0) return LockResult::LOCKED;
    err = errno;
    ::flock(fd, LOCK_UN);
    return err == EAGAIN || err == EACCES ? LockResult::HELD : LockResult::FAILED;
}

}  // namespace posix
}  // namespace platform
