// The platform's file calls on POSIX systems: the target file's and the
// journal's calls over file descriptors, and the folder change. What differs
// between kernels (the lock, the flush, making room, a stat's times) comes
// from posix.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/posix.h"

namespace platform {

namespace {

int fd_of(Handle h) {
    return int(h);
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

Error flush(Handle h) {
    return posix::flush_fd(fd_of(h));
}

Error get_times(Handle h, FileTimes& times) {
    struct stat st;
    if (::fstat(fd_of(h), &st) != 0) return errno;
    times = {posix::accessed_ns(st), posix::modified_ns(st)};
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
    int err = posix::flush_fd(fd);
    // File systems that cannot flush a folder say so; they keep it as well as they can.
    if (err == EINVAL || err == EROFS || err == EBADF) err = 0;
    ::close(fd);
    return err;
}

void describe(const struct stat& st, Handle target, JournalFacts& facts) {
    facts.kind = S_ISLNK(st.st_mode)   ? PlaceKind::LINK
                 : S_ISDIR(st.st_mode) ? PlaceKind::FOLDER
                 : S_ISREG(st.st_mode) ? PlaceKind::REGULAR
                                       : PlaceKind::NOT_REGULAR;
    facts.info = {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size)};
    facts.links = uint32_t(st.st_nlink);
    struct stat of_target;
    facts.owner_trusted = st.st_uid == ::geteuid() ||
                          (target != NO_HANDLE && ::fstat(fd_of(target), &of_target) == 0 &&
                           of_target.st_uid == st.st_uid);
    facts.others_may_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

Error open_journal(const char* path, Access access, Handle target, Handle& h,
                   JournalFacts& facts) {
    h = NO_HANDLE;
    facts = {};
    // A look at the name first: a device is never opened (some act on an
    // open), and neither is a second name of a file, which may be the target
    // itself: closing it would let go of a record lock the process holds there.
    struct stat named;
    if (::lstat(path, &named) != 0) return errno;
    describe(named, target, facts);
    if (facts.kind != PlaceKind::REGULAR || facts.links != 1) return 0;
    const int flags = (access == Access::UPDATE ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK |
                      O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(path, flags);
    if (fd < 0) return errno;
    struct stat st;
    Error err = ::fstat(fd, &st) == 0 ? 0 : errno;
    // Another file put in its place between the look and the open.
    if (err == 0 && (st.st_dev != named.st_dev || st.st_ino != named.st_ino)) err = EAGAIN;
    if (err != 0) {
        ::close(fd);
        return err;
    }
    describe(st, target, facts);
    h = Handle(fd);
    return 0;
}

Error remove(const char* path) {
    return ::unlink(path) == 0 ? 0 : errno;
}

Error random_bytes(void* buf, size_t n) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    Error err = 0;
    for (size_t got = 0, tries = 0; got < n; ++tries) {
        if (tries == size_t(CALL_TRIES)) {
            err = EIO;
            break;
        }
        const ssize_t r = ::read(fd, static_cast<char*>(buf) + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            err = r < 0 ? errno : EIO;
            break;
        }
        got += size_t(r);
    }
    ::close(fd);
    return err;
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
        case EACCES:
        case EPERM:
        case EROFS:
            return ErrorKind::REFUSED;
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
    Calls c{};
    c.open_target = open_target;
    c.file_info = file_info;
    c.read_at = read_at;
    c.write_at = write_at;
    c.make_room = posix::make_room;
    c.try_lock = posix::try_lock;
    c.flush = flush;
    c.get_times = get_times;
    c.put_times = put_times;
    c.close = close;
    c.create_new = create_new;
    c.flush_folder = flush_folder;
    c.open_journal = open_journal;
    c.remove = remove;
    c.random_bytes = random_bytes;
    c.pause_ms = pause_ms;
    return c;
}

Error change_directory(const char* path) {
    return ::chdir(path) == 0 ? 0 : errno;
}

}  // namespace platform
