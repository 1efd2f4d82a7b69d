// The platform's file calls on POSIX systems: the target file's and the
// journal's calls over file descriptors, and the folder change.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file.h"

namespace platform {

namespace {

int fd_of(Handle h) {
    return int(h);
}

int64_t nanoseconds(const timespec& t) {
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

timespec timespec_of(int64_t ns) {
    return {time_t(ns / 1000000000), long(ns % 1000000000)};
}

OpenResult open_target(const char* path, Access access) {
    // O_NONBLOCK keeps a FIFO without a writer from hanging the open.
    const int flags =
        (access == Access::UPDATE ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(path, flags);
    if (fd < 0) {
        const int err = errno;
        OpenFailure why = OpenFailure::OTHER;
        if (err == ENOENT) why = OpenFailure::NOT_FOUND;
        if (err == EISDIR) why = OpenFailure::IS_DIRECTORY;
        if (err == ENXIO || err == ENODEV) why = OpenFailure::NOT_REGULAR;
        return {NO_HANDLE, why, err};
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return {NO_HANDLE, OpenFailure::OTHER, err};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // What the system says of a write to a directory, and of an open for
        // writing of a FIFO or a device that cannot take one.
        if (S_ISDIR(st.st_mode)) return {NO_HANDLE, OpenFailure::IS_DIRECTORY, EISDIR};
        return {NO_HANDLE, OpenFailure::NOT_REGULAR, ENXIO};
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return {Handle(fd), OpenFailure::NONE, 0};
}

Error file_info(Handle h, FileInfo& info) {
    struct stat st;
    if (::fstat(fd_of(h), &st) != 0) return errno;
    info = {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size)};
    return 0;
}

Error read_at(Handle h, void* buf, size_t n, int64_t offset, size_t& got) {
    got = 0;
    const ssize_t r = ::pread(fd_of(h), buf, n, off_t(offset));
    if (r < 0) return errno;
    got = size_t(r);
    return 0;
}

Error write_at(Handle h, const void* buf, size_t n, int64_t offset, size_t& put) {
    put = 0;
    const ssize_t r = ::pwrite(fd_of(h), buf, n, off_t(offset));
    if (r < 0) return errno;
    put = size_t(r);
    return 0;
}

Error make_room(Handle h, int64_t offset, int64_t length) {
#ifdef FALLOC_FL_KEEP_SIZE
    if (::fallocate(fd_of(h), FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(length)) == 0) return 0;
    if (errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    return errno;
#else
    (void)h, (void)offset, (void)length;
    return 0;
#endif
}

// Both kinds of lock, since a program may use either: flock, and a record
// lock over the whole file, which conflicts with POSIX and open file
// description locks alike. Either held elsewhere is HELD; ours is released
// with the descriptor.
LockResult try_lock(Handle h, Error& err) {
    const int fd = fd_of(h);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        err = errno;
        return err == EWOULDBLOCK ? LockResult::HELD : LockResult::FAILED;
    }
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    int r = -1;
#ifdef F_OFD_SETLK
    r = ::fcntl(fd, F_OFD_SETLK, &range);
    // A kernel without open file description locks: the process's own record
    // lock keeps others out just the same while the save runs.
    if (r != 0 && errno == EINVAL)
#endif
        r = ::fcntl(fd, F_SETLK, &range);
    if (r == 0) return LockResult::LOCKED;
    err = errno;
    ::flock(fd, LOCK_UN);
    return err == EAGAIN || err == EACCES ? LockResult::HELD : LockResult::FAILED;
}

Error flush(Handle h) {
    return ::fsync(fd_of(h)) == 0 ? 0 : errno;
}

Error get_times(Handle h, FileTimes& times) {
    struct stat st;
    if (::fstat(fd_of(h), &st) != 0) return errno;
    times = {nanoseconds(st.st_atim), nanoseconds(st.st_mtim)};
    return 0;
}

Error put_times(Handle h, const FileTimes& times) {
    const timespec both[2] = {timespec_of(times.accessed), timespec_of(times.modified)};
    return ::futimens(fd_of(h), both) == 0 ? 0 : errno;
}

Error close(Handle h) {
    return ::close(fd_of(h)) == 0 ? 0 : errno;
}

Error create_new(const char* path, Handle& h) {
    const int fd =
        ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    h = Handle(fd);
    return 0;
}

Error flush_folder(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const std::string folder = slash ? std::string(path, size_t(slash - path + 1)) : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = ::fsync(fd) == 0 ? 0 : errno;
    // File systems that cannot flush a folder say so; they keep it as well as they can.
    if (err == EINVAL || err == EROFS) err = 0;
    ::close(fd);
    return err;
}

Error read_whole(const char* path, void* buf, size_t max, size_t& got) {
    got = 0;
    // A link or anything but a regular file in the journal's place is not ours.
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    int err = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (err == 0 && !S_ISREG(st.st_mode)) err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    for (int tries = 0; err == 0 && got < max; ++tries) {
        if (tries == CALL_TRIES) {
            err = EIO;
            break;
        }
        const ssize_t r = ::pread(fd, static_cast<char*>(buf) + got, max - got, off_t(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) err = errno;
        if (r <= 0) break;
        got += size_t(r);
    }
    ::close(fd);
    return err;
}

Error remove(const char* path) {
    return ::unlink(path) == 0 ? 0 : errno;
}

void pause_ms(unsigned ms) {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // An interrupted pause only makes the next try come sooner.
    ::nanosleep(&ts, nullptr);
}

}  // namespace

ErrorKind error_kind(Error err) {
    switch (err) {
        case EINTR:
            return ErrorKind::INTERRUPTED;
        case ENOENT:
            return ErrorKind::NOT_FOUND;
        case EEXIST:
            return ErrorKind::EXISTS;
        default:
            return ErrorKind::OTHER;
    }
}

Error io_error() {
    return EIO;
}

std::string error_text(Error err) {
    return std::strerror(err);
}

Calls real_calls() {
    return {open_target, file_info,    read_at,    write_at,  make_room,
            try_lock,    flush,        get_times,  put_times, close,
            create_new,  flush_folder, read_whole, remove,    pause_ms};
}

Error change_directory(const char* path) {
    return ::chdir(path) == 0 ? 0 : errno;
}

}  // namespace platform
