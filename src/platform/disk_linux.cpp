// The disk on Linux: fsync, room made with fallocate's keep-size mode, the
// times of a stat in st_atim and st_mtim.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix.h"

namespace platform::posix {

Error flush_fd(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

Error make_room(Handle h, int64_t offset, int64_t length) {
    if (::fallocate(int(h), FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(length)) == 0) return 0;
    // A file system that cannot: writing the file's own bytes, as the save
    // does first, allocates them just as well.
    if (errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    return errno;
}

int64_t accessed_ns(const struct stat& st) {
    return int64_t(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec;
}

int64_t modified_ns(const struct stat& st) {
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace platform::posix
