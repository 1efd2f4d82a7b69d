// PtySession: fork into a pseudo-terminal, timed reads of the program's output, the emulated
// screen read back as text.
#include "bench/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace bench {

namespace {

std::string utf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

// Waits up to `wait` for the terminal to have output.
bool readable(int fd, Micros wait) {
    pollfd p{fd, POLLIN, 0};
    timespec ts{time_t(wait.count() / 1000000), long(wait.count() % 1000000) * 1000};
    return ppoll(&p, 1, &ts, nullptr) > 0;
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv_in, const std::string& cwd,
                       const std::string& term, int rows, int cols) {
    std::vector<std::string> env_s = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                                      "LC_ALL=C.UTF-8", "HOME=" + cwd, "TERM=" + term};
    std::vector<std::string> argv_s = argv_in;
    std::vector<char*> argv, envp;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);

    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    started_ = Clock::now();
    last_arrival_ = started_;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &PtySession::on_output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = nullptr,
        .bell = &PtySession::on_bell,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int st = 0;
        while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) close(master_);
    if (vt_) vterm_free(vt_);
}

int PtySession::on_bell(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
}

void PtySession::on_output(const char* s, size_t len, void* user) {
    auto* self = static_cast<PtySession*>(user);
    (self->capturing_ ? self->captured_ : self->replies_).append(s, len);
}

void PtySession::flush_replies() {
    std::string out;
    out.swap(replies_);
    if (!out.empty()) send(out);
}

void PtySession::feed(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    flush_replies();
}

bool PtySession::read_chunk(std::string& into) {
    if (eof_) return false;
    char buf[65536];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
        last_arrival_ = Clock::now();
        raw_.append(buf, size_t(n));
        into.append(buf, size_t(n));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    eof_ = true;  // EIO: the program has closed the terminal
    return false;
}

std::string PtySession::key_bytes(VTermKey key, VTermModifier mod) {
    capturing_ = true;
    vterm_keyboard_key(vt_, key, mod);
    capturing_ = false;
    std::string out;
    out.swap(captured_);
    return out;
}

Clock::time_point PtySession::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        } else {
            // The program may be blocked writing to us: take its output so it reads on.
            std::string chunk;
            if (readable(master_, Micros{1000})) read_chunk(chunk);
            feed(chunk);
        }
    }
    return Clock::now();
}

bool PtySession::wait_for(const std::function<bool()>& pred, Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        auto left = std::chrono::duration_cast<Micros>(deadline - Clock::now());
        if (left.count() <= 0 || eof_) return false;
        if (!readable(master_, std::min(left, Micros{50000}))) continue;
        std::string chunk;
        while (readable(master_, Micros{0}) && read_chunk(chunk)) {
        }
        if (chunk.empty() && !read_chunk(chunk)) return pred();
        feed(chunk);
    }
}

Burst PtySession::read_until_quiet(Micros quiet, Micros first_wait) {
    Burst b;
    b.last = Clock::now();
    std::string got;
    Micros wait = first_wait;
    while (!eof_ && readable(master_, wait)) {
        const size_t before = got.size();
        if (!read_chunk(got)) break;
        if (got.size() > before) {
            b.last = last_arrival_;
            wait = quiet;
        }
    }
    b.bytes = got.size();
    feed(got);
    return b;
}

size_t PtySession::drain_for(Millis how_long) {
    const auto deadline = Clock::now() + how_long;
    std::string got;
    for (;;) {
        auto left = std::chrono::duration_cast<Micros>(deadline - Clock::now());
        if (left.count() <= 0) break;
        if (eof_) {
            timespec ts{time_t(left.count() / 1000000), long(left.count() % 1000000) * 1000};
            nanosleep(&ts, nullptr);
            continue;
        }
        if (readable(master_, left)) read_chunk(got);
    }
    feed(got);
    return got.size();
}

std::string PtySession::row_text(int row) const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    std::string s;
    for (int c = 0; c < cols; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, c}, &cell);
        if (cell.chars[0] == uint32_t(-1)) continue;
        s += cell.chars[0] ? utf8(cell.chars[0]) : " ";
    }
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::optional<std::pair<int, int>> PtySession::find_text(const std::string& text) const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    for (int r = 1; r <= rows; ++r) {
        const size_t at = row_text(r).find(text);
        if (at != std::string::npos) return std::make_pair(r, int(at) + 1);
    }
    return std::nullopt;
}

std::pair<int, int> PtySession::cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return {p.row + 1, p.col + 1};
}

std::string PtySession::dump() const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    std::string s;
    for (int r = 1; r <= rows; ++r) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d|", r);
        s += num + row_text(r) + "\n";
    }
    auto [cr, cc] = cursor();
    s += "cursor " + std::to_string(cr) + "," + std::to_string(cc) + ", " +
         std::to_string(raw_.size()) + " bytes\n";
    return s;
}

}  // namespace bench
