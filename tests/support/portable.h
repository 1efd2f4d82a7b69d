// What differs between the POSIX systems the tests run on (Linux, macOS, the
// BSDs), in one place, so that the tests themselves use only POSIX: the
// pseudo-terminal's header, a pipe closed on exec, a file's times, the Linux
// /proc that some tests read a process's state from, open file description
// locks, and a record lock that another process holds.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

// openpty: <pty.h> on Linux, <util.h> on macOS, <libutil.h> on FreeBSD; the
// build names the one this system has.
#include BVQ_PTY_HEADER

namespace support {

// pipe2(fds, O_CLOEXEC), which POSIX.1-2008 lacks: both ends closed on exec.
inline int pipe_cloexec(int fds[2]) {
    if (pipe(fds) != 0) return -1;
    if (fcntl(fds[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(fds[1], F_SETFD, FD_CLOEXEC) == 0)
        return 0;
    const int err = errno;
    close(fds[0]);
    close(fds[1]);
    errno = err;
    return -1;
}

// A file's times in nanoseconds: st_mtim as POSIX.1-2008 names it (Linux, the
// BSDs), st_mtimespec on macOS, st_mtimensec where macOS keeps to POSIX.
template <class Stat = struct stat>
int64_t modified_ns(const Stat& st) {
    if constexpr (requires { st.st_mtim; })
        return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    else if constexpr (requires { st.st_mtimespec; })
        return int64_t(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
    else
        return int64_t(st.st_mtime) * 1000000000 + st.st_mtimensec;
}
template <class Stat = struct stat>
int64_t accessed_ns(const Stat& st) {
    if constexpr (requires { st.st_atim; })
        return int64_t(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec;
    else if constexpr (requires { st.st_atimespec; })
        return int64_t(st.st_atimespec.tv_sec) * 1000000000 + st.st_atimespec.tv_nsec;
    else
        return int64_t(st.st_atime) * 1000000000 + st.st_atimensec;
}

// Whether the Linux /proc is here, which some tests read a process's state
// from (its signals, its run state, a terminal's unread input).
inline bool have_proc() {
    struct stat st;
    return stat("/proc/self/status", &st) == 0;
}
// /proc/PID/NAME as a path, and its whole text (empty when it cannot be read).
inline std::string proc_path(pid_t pid, const std::string& name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}
inline std::string proc_text(pid_t pid, const std::string& name) {
    std::ifstream in(proc_path(pid, name));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Open file description locks (F_OFD_SETLK): Linux's, and not declared where
// the build keeps to POSIX; ofd_lock fails with EINVAL there.
#ifdef F_OFD_SETLK
inline constexpr bool OFD_LOCKS = true;
inline bool ofd_lock(int fd, struct flock& range) {
    return fcntl(fd, F_OFD_SETLK, &range) == 0;
}
#else
inline constexpr bool OFD_LOCKS = false;
inline bool ofd_lock(int, struct flock&) {
    errno = EINVAL;
    return false;
}
#endif

// Another process holding a record lock (fcntl) on the whole file until
// release() or the object goes: the one kind of lock every POSIX system has,
// and one the program's own process could not hold against itself.
class RecordLockHolder {
public:
    explicit RecordLockHolder(const std::string& path) {
        int ready[2];
        if (pipe(ready) != 0) return;
        if (pipe(release_) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(release_[1]);
            const int fd = open(path.c_str(), O_RDONLY);
            struct flock range {};
            range.l_type = F_RDLCK;
            range.l_whence = SEEK_SET;
            const char ok = fd >= 0 && fcntl(fd, F_SETLK, &range) == 0 ? 'y' : 'n';
            char c;
            if (write(ready[1], &ok, 1) == 1) (void)!read(release_[0], &c, 1);
            _exit(0);
        }
        close(release_[0]);
        close(ready[1]);
        char ok = 0;
        locked_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
    }
    RecordLockHolder(const RecordLockHolder&) = delete;
    RecordLockHolder& operator=(const RecordLockHolder&) = delete;
    ~RecordLockHolder() { release(); }
    bool locked() const { return locked_; }
    // The holder ends, and its lock with it, before this returns.
    void release() {
        if (release_[1] >= 0) close(release_[1]);
        release_[1] = -1;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
        locked_ = false;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool locked_ = false;
};

}  // namespace support

// At the top of a test that reads /proc: skipped, saying why, where it is missing.
#define BVQ_SKIP_WITHOUT_PROC()                                                            \
    do {                                                                                   \
        if (!::support::have_proc())                                                       \
            GTEST_SKIP() << "no /proc here, which this test reads a process's state from"; \
    } while (0)
