// The target file: the nine settings read at start and written back, or the end.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "console/console.h"
#include "settings/settings.h"

namespace settings {

namespace {

constexpr int EXIT_TARGET_FILE = 1;
constexpr uint16_t WIDEST_FIELD = 28;

// Every failure with the target file ends the same way: a cleared screen, the
// error tone and the lines from the top left corner.
[[noreturn]] void end_with_lines(std::initializer_list<const char*> lines) {
    console::clear_screen();
    console::error_tone();
    console::set_cursor(1, 1);
    for (const char* line : lines) console::write_stdout(line);
    console::exit_program(EXIT_TARGET_FILE);
}

[[noreturn]] void end_not_found() {
    end_with_lines({"The Brantovelquisset program was not found on your\n",
                    "default drive, please fix this problem and\n", "rerun this program\n"});
}

[[noreturn]] void end_system_error(const char* what, int err, const char* consequence) {
    char reason[160];
    std::snprintf(reason, sizeof reason, "%s.\n", std::strerror(err));
    end_with_lines({what, reason, consequence});
}

// The open target file; closed on every way out, a thrown one included.
class TargetFile {
public:
    // Opens name for flags (read-only or read-write, never creating it). Only a
    // regular file counts: a directory, a FIFO or a device is treated as no
    // file at all, and O_NONBLOCK keeps a FIFO without a writer from hanging
    // the open.
    explicit TargetFile(int flags) {
        fd_ = ::open(TARGET_FILE_NAME, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return;
        struct stat st;
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        length_ = st.st_size;
        const int fl = ::fcntl(fd_, F_GETFL);
        if (fl >= 0) ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
    }
    ~TargetFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    off_t length() const { return length_; }

    // Reads up to width bytes at offset; returns how many were there (fewer at
    // the end of the file), or -1 with errno set.
    ssize_t read_at(uint8_t* dest, uint16_t width, uint32_t offset) {
        size_t got = 0;
        while (got < width) {
            const ssize_t n = ::pread(fd_, dest + got, width - got, off_t(offset) + off_t(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            got += size_t(n);
        }
        return ssize_t(got);
    }

    // Writes all width bytes at offset; false with errno set when it could not.
    bool write_at(const uint8_t* src, uint16_t width, uint32_t offset) {
        size_t put = 0;
        while (put < width) {
            const ssize_t n = ::pwrite(fd_, src + put, width - put, off_t(offset) + off_t(put));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) {
                errno = EIO;
                return false;
            }
            put += size_t(n);
        }
        return true;
    }

    bool sync() { return ::fsync(fd_) == 0; }

    // Closes now and tells whether the close succeeded.
    bool close() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r == 0;
    }

private:
    int fd_ = -1;
    off_t length_ = 0;
};

// The 16-bit value lies in the file low byte first, whatever this machine's
// byte order; every other member is bytes as they are.
bool is_lines_per_page(const TargetField& field) {
    return field.member == &target_settings.lines_per_page;
}

void decode(const TargetField& field, const uint8_t* bytes) {
    if (is_lines_per_page(field))
        target_settings.lines_per_page = int16_t(uint16_t(bytes[0] | (bytes[1] << 8)));
    else
        std::memcpy(field.member, bytes, field.width);
}

void encode(const TargetField& field, uint8_t* bytes) {
    if (is_lines_per_page(field)) {
        const uint16_t v = uint16_t(target_settings.lines_per_page);
        bytes[0] = uint8_t(v & 0xFF);
        bytes[1] = uint8_t(v >> 8);
    } else {
        std::memcpy(bytes, field.member, field.width);
    }
}

// The form draws a text up to its NUL; one without a NUL in its bytes ends at
// its last byte, as the first editing pass would leave it anyway.
void terminate_text(char* text, size_t width) {
    if (!std::memchr(text, '\0', width)) text[width - 1] = '\0';
}

// Keeps the usual ways of stopping the program out of the nine writes, so
// that the save either finishes or never starts.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&held, sig);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

}  // namespace

void load_settings() {
    {
        TargetFile file(O_RDONLY);
        if (!file.is_open()) end_not_found();
        for (const TargetField& field : target_layout) {
            uint8_t bytes[WIDEST_FIELD] = {};
            if (file.read_at(bytes, field.width, field.offset) < 0) {
                const int err = errno;
                file.close();
                end_system_error("The Brantovelquisset program could not be read:\n", err,
                                 "nothing was changed.\n");
            }
            // Bytes past the end of the file stay zero, as at start.
            decode(field, bytes);
        }
    }
    terminate_text(target_settings.catalog_filename, sizeof target_settings.catalog_filename);
    for (char* level : target_settings.security_level)
        terminate_text(level, sizeof target_settings.security_level[0]);
}

void save_settings() {
    TargetFile file(O_RDWR);
    if (!file.is_open()) end_not_found();
    // Writing at the fixed offsets would lengthen a file that ends before them.
    if (file.length() < off_t(TARGET_MIN_LENGTH)) {
        file.close();
        end_with_lines({"The Brantovelquisset program file is too short to hold\n",
                        "these settings; nothing was written.\n"});
    }

    const char* failed = nullptr;
    int err = 0;
    {
        SignalsHeld held;
        for (const TargetField& field : target_layout) {
            uint8_t bytes[WIDEST_FIELD];
            encode(field, bytes);
            if (!file.write_at(bytes, field.width, field.offset)) {
                failed = "The Brantovelquisset program could not be written:\n";
                err = errno;
                break;
            }
        }
        if (!failed && !file.sync()) {
            failed = "The Brantovelquisset program could not be saved:\n";
            err = errno;
        }
        if (!file.close() && !failed) {
            failed = "The Brantovelquisset program could not be saved:\n";
            err = errno;
        }
    }
    if (failed) end_system_error(failed, err, "its settings may be only partly changed.\n");
}

}  // namespace settings
