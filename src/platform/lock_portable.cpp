// The lock on POSIX systems but Linux (and on Linux with BVQ_PORTABLE_POSIX):
// one kind only, a record lock over the whole file. On the BSD-derived kernels
// flock and record locks share one list, so a flock of our own would keep our
// own record lock out; a record lock there conflicts with other programs'
// flocks too.
#include <fcntl.h>

#include <cerrno>

#include "platform/posix.h"

namespace platform {

unsigned lock_kinds() {
    return LOCKS_RECORD;
}

namespace posix {

// The process's lock: it goes when any descriptor of the file in this process
// is closed, so the transaction opens the target once while it holds it.
LockResult try_lock(Handle h, LockKind kind, Error& err) {
    struct flock range {};
    range.l_type = kind == LockKind::SHARED ? F_RDLCK : F_WRLCK;
    range.l_whence = SEEK_SET;
    if (::fcntl(int(h), F_SETLK, &range) == 0) return LockResult::LOCKED;
    err = errno;
    return err == EAGAIN || err == EACCES ? LockResult::HELD : LockResult::FAILED;
}

}  // namespace posix
}  // namespace platform
