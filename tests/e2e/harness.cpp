// Session: the child in a pseudo-terminal, its output pumped into libvterm, the screen
// read back cell by cell.
#include "e2e/harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

// Pumping works in slices so that predicates that do not depend on output (an exit, a
// file) are looked at again soon.
constexpr Millis SLICE{50};

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

Millis remaining(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
    return std::max(Millis{0}, left);
}

std::vector<std::string> child_environment(const SessionOptions& o) {
    std::vector<std::pair<std::string, std::string>> vars = {
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"LANG", "C.UTF-8"},
        {"LC_ALL", "C.UTF-8"},
        {"HOME", o.cwd.empty() ? "/" : o.cwd},
    };
    if (o.term) vars.emplace_back("TERM", *o.term);
    // Sanitizer builds pass their settings on to the program under test.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* v = std::getenv(name)) vars.emplace_back(name, v);
    }
    for (const auto& [name, value] : o.env) {
        auto it =
            std::find_if(vars.begin(), vars.end(), [&](const auto& v) { return v.first == name; });
        if (it != vars.end()) {
            it->second = value;
        } else {
            vars.emplace_back(name, value);
        }
    }
    std::vector<std::string> env;
    for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The child side, between fork and exec: only what a fresh process may safely do.
[[noreturn]] void run_child(const std::string& cwd, bool drop, uid_t uid, gid_t gid,
                            char* const* argv, char* const* envp) {
    auto fail = [&](const char* what) {
        const char* err = std::strerror(errno);
        dprintf(STDERR_FILENO, "e2e child: %s %s: %s\r\n", what, argv[0], err);
        _exit(127);
    };
    if (drop) {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) fail("drop");
        if (getuid() == 0 || geteuid() == 0) fail("still root");
    }
    // After dropping privileges, so that a directory the user cannot enter shows up here.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) fail("chdir for");
    execve(argv[0], argv, envp);
    fail("exec");
    _exit(127);
}

// The build tree may lie in a folder the unprivileged user cannot enter (a
// private temporary folder, a home directory), so such a child runs a copy of
// the program from a folder everyone can read.
std::string runnable_by_anyone(const std::string& path) {
    static std::map<std::string, std::string> copies;
    static std::string folder;
    if (auto it = copies.find(path); it != copies.end()) return it->second;
    if (folder.empty()) {
        char name[] = "/tmp/e2e-bin-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("mkdtemp for a program copy failed");
        chmod(name, 0755);
        folder = name;
        std::atexit([] { std::filesystem::remove_all(folder); });
    }
    const std::string copy = folder + "/" + std::to_string(copies.size()) + "-" +
                             std::filesystem::path(path).filename().string();
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    chmod(copy.c_str(), 0755);
    return copies[path] = copy;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Pos& p) {
    return os << "(" << p.row << "," << p.col << ")";
}

Session::Session(const std::vector<std::string>& argv_in, SessionOptions o) {
    if (argv_in.empty()) throw std::invalid_argument("Session: empty argv");
    const bool drop = o.unprivileged && geteuid() == 0;
    std::vector<std::string> argv_s = argv_in;
    if (drop) argv_s[0] = runnable_by_anyone(argv_s[0]);
    std::vector<std::string> env_s = child_environment(o);
    std::vector<char*> argv = c_strings(argv_s);
    std::vector<char*> envp = c_strings(env_s);

    uid_t uid = 65534;
    gid_t gid = 65534;
    if (drop) {
        if (const passwd* pw = getpwnam("nobody")) {
            uid = pw->pw_uid;
            gid = pw->pw_gid;
        }
    }

    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(o.rows);
    ws.ws_col = static_cast<unsigned short>(o.cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) run_child(o.cwd, drop, uid, gid, argv.data(), envp.data());

    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    vt_ = vterm_new(o.rows, o.cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Session::on_output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &Session::on_settermprop,
        .bell = &Session::on_bell,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
}

Session::~Session() {
    if (pid_ > 0 && !reaped_) kill_and_reap();
    if (master_ >= 0) close(master_);
    if (vt_) vterm_free(vt_);
}

int Session::on_settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Session*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self->altscreen_ = val->boolean;
    return 1;
}

int Session::on_bell(void* user) {
    ++static_cast<Session*>(user)->bells_;
    return 1;
}

// The emulator's answers to queries and the keys it encodes go back to the child, once
// the emulator has returned: sending may read output, which must not re-enter it.
void Session::on_output(const char* s, size_t len, void* user) {
    static_cast<Session*>(user)->replies_.append(s, len);
}

void Session::flush_replies() {
    std::string out;
    out.swap(replies_);
    if (!out.empty()) send(out);
}

void Session::feed(const char* bytes, size_t n) {
    raw_.append(bytes, n);
    vterm_input_write(vt_, bytes, n);
    flush_replies();
}

bool Session::read_once(Millis wait) {
    if (eof_ || master_ < 0) return false;
    pollfd p{master_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(wait.count()));
    if (r <= 0) return true;
    char buf[65536];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
        feed(buf, static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    eof_ = true;  // EIO: every holder of the terminal's slave side has closed it
    return false;
}

void Session::pump() {
    while (!eof_ && master_ >= 0) {
        size_t before = raw_.size();
        if (!read_once(Millis{0}) || raw_.size() == before) break;
    }
}

void Session::send(const std::string& bytes) {
    if (master_ < 0) return;
    size_t done = 0;
    auto deadline = Clock::now() + DEFAULT_TIMEOUT;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;  // the child is gone
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "send: the child read no input for " << DEFAULT_TIMEOUT.count()
                          << " ms";
            return;
        }
        // The child may be blocked writing to us; reading its output lets it go on.
        if (!read_once(Millis{10})) {
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 10);
        }
    }
}

void Session::key(VTermKey k, VTermModifier mod) {
    vterm_keyboard_key(vt_, k, mod);
    flush_replies();
}

testing::AssertionResult Session::wait_for(const std::function<bool()>& pred,
                                           const std::string& what, Millis timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        pump();
        if (pred()) return testing::AssertionSuccess();
        if (eof_) {
            return testing::AssertionFailure() << "the terminal closed before " << what << "\n"
                                               << dump();
        }
        Millis left = remaining(deadline);
        if (left.count() == 0) {
            return testing::AssertionFailure()
                   << "no " << what << " within " << timeout.count() << " ms\n"
                   << dump();
        }
        read_once(std::min(left, SLICE));
    }
}

testing::AssertionResult Session::wait_for_text(const std::string& text, Millis timeout) {
    return wait_for([&] { return find_text(text).has_value(); }, "text \"" + text + "\"", timeout);
}

testing::AssertionResult Session::wait_for_row(int row, const std::string& text, Millis timeout) {
    return wait_for([&] { return row_text(row) == text; },
                    "row " + std::to_string(row) + " reading \"" + text + "\"", timeout);
}

testing::AssertionResult Session::wait_for_cursor(Pos at, Millis timeout) {
    std::ostringstream what;
    what << "the cursor at " << at;
    return wait_for([&] { return cursor() == at; }, what.str(), timeout);
}

bool Session::exited() {
    if (reaped_) return true;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    return reaped_;
}

int Session::wait_exit(Millis timeout) {
    auto deadline = Clock::now() + timeout;
    while (!exited()) {
        Millis left = remaining(deadline);
        if (left.count() == 0) {
            kill_and_reap();
            timed_out_ = true;
            status_ = EXIT_TIMED_OUT;
            return status_;
        }
        if (!read_once(std::min(left, SLICE))) {
            pollfd none{};
            poll(&none, 0, 10);  // terminal closed: only the exit itself is left to see
        }
    }
    // Output still in the terminal's buffer belongs to the run; a process that the child
    // left behind and that keeps writing must not hold us up for long.
    for (int i = 0; i < 100 && !eof_ && master_ >= 0; ++i) {
        size_t before = raw_.size();
        if (!read_once(Millis{20}) || raw_.size() == before) break;
    }
    return status_;
}

void Session::kill_and_reap() {
    kill(-pid_, SIGKILL);  // the child leads its own session and process group
    kill(pid_, SIGKILL);
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

void Session::send_signal(int sig) {
    if (!reaped_) kill(pid_, sig);
}

void Session::close_master() {
    if (master_ >= 0) close(master_);
    master_ = -1;
    eof_ = true;
}

void Session::resize(int rows, int cols) {
    // The emulator first, so that the child's redraw after SIGWINCH lands on the new size.
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

int Session::rows() const {
    int r = 0, c = 0;
    vterm_get_size(vt_, &r, &c);
    return r;
}

int Session::cols() const {
    int r = 0, c = 0;
    vterm_get_size(vt_, &r, &c);
    return c;
}

Cell Session::cell(int row, int col) const {
    Cell out;
    out.text = " ";
    VTermScreenCell c{};
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c)) return out;
    out.fg = c.fg;
    out.bg = c.bg;
    out.bold = c.attrs.bold;
    out.reverse = c.attrs.reverse;
    out.underline = c.attrs.underline != 0;
    out.blink = c.attrs.blink;
    out.italic = c.attrs.italic;
    if (c.chars[0] == static_cast<uint32_t>(-1)) {
        // The right half of a double-width character: its text belongs to the left half.
        out.ch = 0;
        out.text.clear();
    } else if (c.chars[0] != 0) {
        out.ch = c.chars[0];
        out.text.clear();
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) {
            out.text += utf8(c.chars[i]);
        }
    }
    return out;
}

std::string Session::text_at(int row, int col, int len) const {
    std::string s;
    for (int c = col; c < col + len; ++c) s += cell(row, c).text;
    return s;
}

std::string Session::row_text(int row, bool keep_trailing) const {
    std::string s = text_at(row, 1, cols());
    if (!keep_trailing) s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::optional<Pos> Session::find_text(const std::string& text) const {
    for (int r = 1; r <= rows(); ++r) {
        std::string line;
        std::vector<size_t> start;  // byte offset of each column's text
        for (int c = 1; c <= cols(); ++c) {
            start.push_back(line.size());
            line += cell(r, c).text;
        }
        size_t at = line.find(text);
        if (at == std::string::npos) continue;
        auto it = std::upper_bound(start.begin(), start.end(), at);
        return Pos{r, static_cast<int>(it - start.begin())};
    }
    return std::nullopt;
}

std::vector<std::string> Session::screen_lines() const {
    std::vector<std::string> lines;
    for (int r = 1; r <= rows(); ++r) lines.push_back(row_text(r));
    return lines;
}

Pos Session::cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return Pos{p.row + 1, p.col + 1};
}

std::string Session::dump() const {
    std::ostringstream os;
    os << "screen " << rows() << "x" << cols() << ", cursor " << cursor()
       << (cursor_visible_ ? " visible" : " hidden") << ", "
       << (altscreen_ ? "alternate" : "normal") << " screen, " << bells_ << " bell(s), "
       << raw_.size() << " bytes of output";
    if (reaped_) os << ", exited with " << status_;
    os << "\n";
    for (int r = 1; r <= rows(); ++r) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d", r);
        os << num << "|" << row_text(r) << "\n";
    }
    return os.str();
}

}  // namespace e2e
