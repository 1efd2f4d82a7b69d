// The target file without the screen: the load's read and the save's
// transaction (lock, compare, make room, write, put back on failure).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "settings/settings.h"

namespace settings {

namespace {

// Enough for every short write a field can take a byte at a time, and a bound
// on EINTR, so that a call that keeps failing ends as an error, never a spin.
constexpr int CALL_TRIES = 64;
// Fields closer than this are made room for in one range.
constexpr uint32_t RANGE_GAP = 4096;

// --- signals ---------------------------------------------------------------

// Every signal but the faults a bug raises synchronously, which must end the
// program where they happen; SIGXFSZ is ignored instead, as a blocked one
// would stay pending and end the program later.
sigset_t save_signal_set() {
    sigset_t set;
    sigfillset(&set);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS, SIGXFSZ})
        sigdelset(&set, sig);
    return set;
}

// The mask and SIGXFSZ action from before, while the signals are held.
class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t set = save_signal_set();
        pthread_sigmask(SIG_BLOCK, &set, &mask_before_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &xfsz_before_);
    }
    ~SignalsHeld() {
        sigaction(SIGXFSZ, &xfsz_before_, nullptr);
        pthread_sigmask(SIG_SETMASK, &mask_before_, nullptr);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t mask_before_;
    struct sigaction xfsz_before_;
};

// Held from before a save to the end of the program; see hold_save_signals().
// Never destroyed at exit, which would let the pending signals in after all.
SignalsHeld* held_to_the_end = nullptr;

// --- bounded calls ----------------------------------------------------------

// Reads up to n bytes at offset: how many were there (fewer at the end of the
// file), or -errno.
ssize_t read_at(int fd, uint8_t* dest, size_t n, off_t offset) {
    size_t got = 0;
    int err = EIO;
    for (int tries = 0; got < n; ++tries) {
        if (tries == CALL_TRIES) return -err;
        const ssize_t r = target_io.pread(fd, dest + got, n - got, offset + off_t(got));
        if (r < 0 && errno == EINTR) {
            err = EINTR;
            continue;
        }
        if (r < 0) return -errno;
        if (r == 0) break;
        got += size_t(r);
    }
    return ssize_t(got);
}

// Writes all n bytes at offset: 0, or the errno of the failure. put, when
// given, says how many bytes did go in before it.
int write_at(int fd, const uint8_t* src, size_t n, off_t offset, size_t* put = nullptr) {
    size_t done = 0;
    int err = EIO;
    int result = 0;
    for (int tries = 0; done < n; ++tries) {
        if (tries == CALL_TRIES) {
            result = err;
            break;
        }
        const ssize_t r = target_io.pwrite(fd, src + done, n - done, offset + off_t(done));
        if (r < 0 && errno == EINTR) {
            err = EINTR;
            continue;
        }
        if (r < 0) {
            result = errno;
            break;
        }
        if (r == 0) {
            err = EIO;  // no progress: try again, within the bound
            continue;
        }
        done += size_t(r);
    }
    if (put) *put = done;
    return result;
}

// A call that returns -1 with errno on failure, tried again while it is
// interrupted, within the bound.
template <typename Call>
int retried(Call call) {
    int r = -1;
    for (int tries = 0; tries < CALL_TRIES; ++tries) {
        r = call();
        if (r >= 0 || errno != EINTR) break;
    }
    return r;
}

int sync_file(int fd) {
    return retried([&] { return target_io.fsync(fd); }) == 0 ? 0 : errno;
}

// --- the open file ----------------------------------------------------------

// The open target file; closed on every way out.
class TargetFile {
public:
    // Opens the file for flags, never creating it. Only a regular file counts;
    // O_NONBLOCK keeps a FIFO without a writer from hanging the open.
    explicit TargetFile(int flags) {
        fd_ = retried([&] {
            return target_io.open(TARGET_FILE_NAME, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        });
        if (fd_ < 0) {
            err_ = errno;
            return;
        }
        if (restat() != 0) {
            err_ = errno;
        } else if (!S_ISREG(st_.st_mode)) {
            // What the system says of a write to a directory, and of an open
            // for writing of a FIFO or a device that cannot take one.
            err_ = S_ISDIR(st_.st_mode) ? EISDIR : ENXIO;
        } else {
            const int fl = ::fcntl(fd_, F_GETFL);
            if (fl >= 0) ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
            return;
        }
        target_io.close(fd_);
        fd_ = -1;
    }
    ~TargetFile() {
        if (fd_ >= 0) target_io.close(fd_);
    }
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int open_error() const { return err_; }
    int fd() const { return fd_; }
    const struct stat& status() const { return st_; }

    // Refreshes status(); 0 or errno.
    int restat() {
        return retried([&] { return target_io.fstat(fd_, &st_); }) == 0 ? 0 : errno;
    }

    // Tries for the exclusive lock until LOCK_WAIT_MS have passed; never waits
    // on the lock itself, so a holder that hangs cannot hang us. 0, EWOULDBLOCK
    // when another still holds it, or the errno of the failure.
    int lock() {
        for (unsigned waited = 0;; waited += LOCK_POLL_MS) {
            if (target_io.flock(fd_, LOCK_EX | LOCK_NB) == 0) return 0;
            if (errno != EWOULDBLOCK && errno != EINTR) return errno;
            if (waited >= LOCK_WAIT_MS) return EWOULDBLOCK;
            target_io.pause_ms(LOCK_POLL_MS);
        }
    }

private:
    int fd_ = -1;
    int err_ = 0;
    struct stat st_ {};
};

// The form draws a text up to its NUL; one without a NUL in its bytes ends at
// its last byte, as the first editing pass would leave it anyway.
void terminate_text(char* text, size_t width) {
    if (!std::memchr(text, '\0', width)) text[width - 1] = '\0';
}

// Makes sure every page the writes touch has its blocks, so that no write
// can fail for want of space: holes are allocated without changing the
// file's length, one range for fields that lie close together. 0, or the
// errno that makes the save impossible.
int make_room(int fd) {
    struct Range {
        uint32_t begin, end;
    };
    Range ranges[TARGET_FIELDS];
    for (size_t i = 0; i < TARGET_FIELDS; ++i)
        ranges[i] = {target_layout[i].offset, target_layout[i].offset + target_layout[i].width};
    std::sort(std::begin(ranges), std::end(ranges),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    for (size_t i = 0; i < TARGET_FIELDS;) {
        Range r = ranges[i++];
        for (; i < TARGET_FIELDS && ranges[i].begin <= r.end + RANGE_GAP; ++i)
            r.end = std::max(r.end, ranges[i].end);
        if (target_io.fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(r.begin), off_t(r.end - r.begin)) !=
            0) {
            // Where the file system cannot, writing the bytes it already holds
            // (below) allocates them just as well.
            if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINTR) continue;
            return errno;
        }
    }
    return 0;
}

// Reads every field into bytes, each at its place there: 0 or errno. Bytes
// past the end of the file stay as they were; whole says whether every field
// was there in full.
int read_fields(int fd, uint8_t* bytes, bool& whole) {
    whole = true;
    for (size_t i = 0; i < TARGET_FIELDS; ++i) {
        const TargetField& f = target_layout[i];
        const ssize_t n = read_at(fd, bytes + target_bytes_offset(i), f.width, off_t(f.offset));
        if (n < 0) return int(-n);
        if (n != f.width) whole = false;
    }
    return 0;
}

// Writes field i of bytes in place: 0 or errno; put as for write_at.
int write_field(int fd, size_t i, const uint8_t* bytes, size_t* put = nullptr) {
    const TargetField& f = target_layout[i];
    return write_at(fd, bytes + target_bytes_offset(i), f.width, off_t(f.offset), put);
}

}  // namespace

void hold_save_signals() {
    if (!held_to_the_end) held_to_the_end = new SignalsHeld;
}

void release_save_signals() {
    delete held_to_the_end;
    held_to_the_end = nullptr;
}

FileResult read_target(TargetSnapshot& snap) {
    TargetFile file(O_RDONLY);
    if (!file.is_open()) return {FileStatus::CANNOT_OPEN, file.open_error(), 0};

    // Bytes past the end of the file stay zero.
    uint8_t bytes[TARGET_BYTES] = {};
    bool whole;
    if (const int err = read_fields(file.fd(), bytes, whole))
        return {FileStatus::CANNOT_READ, err, 0};
    std::memcpy(snap.bytes, bytes, TARGET_BYTES);
    snap.device = uint64_t(file.status().st_dev);
    snap.inode = uint64_t(file.status().st_ino);
    snap.length = int64_t(file.status().st_size);

    settings_from_bytes(bytes);
    terminate_text(target_settings.catalog_filename, sizeof target_settings.catalog_filename);
    for (char* level : target_settings.security_level)
        terminate_text(level, sizeof target_settings.security_level[0]);
    return {};
}

FileResult write_target(const TargetSnapshot& snap, bool overwrite) {
    SignalsHeld held;

    TargetFile file(O_RDWR);
    if (!file.is_open()) return {FileStatus::CANNOT_OPEN, file.open_error(), 0};
    if (const int err = file.lock())
        return {err == EWOULDBLOCK ? FileStatus::BUSY : FileStatus::NOT_CHANGED, err, 0};
    // What the lock guards is the file as it is now, not as it was opened.
    if (const int err = file.restat()) return {FileStatus::NOT_CHANGED, err, 0};
    const struct stat& st = file.status();
    if (!overwrite && (uint64_t(st.st_dev) != snap.device || uint64_t(st.st_ino) != snap.inode))
        return {FileStatus::CHANGED, 0, 0};
    // Writing at the fixed offsets would lengthen a file that ends before them.
    if (st.st_size < off_t(TARGET_MIN_LENGTH)) return {FileStatus::TOO_SHORT, 0, 0};

    uint8_t original[TARGET_BYTES];
    bool whole;
    if (const int err = read_fields(file.fd(), original, whole))
        return {FileStatus::CANNOT_READ, err, 0};
    if (!whole) return {FileStatus::TOO_SHORT, 0, 0};  // shortened meanwhile
    if (!overwrite && std::memcmp(original, snap.bytes, TARGET_BYTES) != 0)
        return {FileStatus::CHANGED, 0, 0};

    uint8_t wanted[TARGET_BYTES];
    settings_to_bytes(wanted);

    // Before anything changes: room for every byte, and the file's own bytes
    // written back, which fails just as the new ones would (a file size
    // limit, a full disk, a read-only mount) and changes nothing when it does.
    if (const int err = make_room(file.fd())) return {FileStatus::NOT_CHANGED, err, 0};
    for (size_t i = 0; i < TARGET_FIELDS; ++i)
        if (const int err = write_field(file.fd(), i, original))
            return {FileStatus::NOT_CHANGED, err, 0};

    // Fields that took some of their new bytes; one whose new bytes are its
    // old ones is the same on the disk whichever it kept.
    uint16_t touched = 0;
    int err = 0;
    for (size_t i = 0; i < TARGET_FIELDS && err == 0; ++i) {
        size_t put = 0;
        err = write_field(file.fd(), i, wanted, &put);
        const bool differs =
            std::memcmp(wanted + target_bytes_offset(i), original + target_bytes_offset(i),
                        target_layout[i].width) != 0;
        if (put > 0 && differs) touched |= uint16_t(1u << i);
    }
    if (err == 0) err = sync_file(file.fd());
    if (err == 0) return {};

    // Put back what changed; a field that cannot be put back, or all of them
    // when the put-back bytes cannot be made to last, may be new.
    uint16_t maybe_new = 0;
    for (size_t i = 0; i < TARGET_FIELDS; ++i)
        if ((touched & (1u << i)) && write_field(file.fd(), i, original) != 0)
            maybe_new |= uint16_t(1u << i);
    if (maybe_new == 0 && touched != 0 && sync_file(file.fd()) != 0) maybe_new = touched;
    if (maybe_new == 0) return {FileStatus::NOT_CHANGED, err, 0};
    return {FileStatus::PARTLY_CHANGED, err, maybe_new};
}

}  // namespace settings
