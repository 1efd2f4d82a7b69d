// Session: the child in a pseudo-terminal, its output pumped into libvterm, the screen
// read back cell by cell.
#include "e2e/harness.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "e2e/child.h"

namespace e2e {

namespace {

// Pumping works in slices so that predicates that do not depend on output (an exit, a
// file) are looked at again soon.
constexpr Millis SLICE{50};

// A passed deadline gives zero and not a negative number, which poll() would take as a wait
// without end. The cast drops fractions, so with less than a millisecond left the time counts as
// over.
Millis remaining(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
    return std::max(Millis{0}, left);
}

// The child side, between fork and exec: only what a fresh process may safely do.
[[noreturn]] void run_child(const std::string& cwd, const std::optional<Nobody>& drop,
                            char* const* argv, char* const* envp) {
    // The message goes to the new terminal, so a failed start can be read off the screen. errno is
    // turned into text before dprintf() can change it, and _exit() skips the exit handlers and
    // stdio buffers inherited from the test process.
    auto fail = [&](const char* what) {
        const char* err = std::strerror(errno);
        dprintf(STDERR_FILENO, "e2e child: %s %s: %s\r\n", what, argv[0], err);
        _exit(127);
    };
    if (drop && !become(*drop)) fail("drop");
    // After dropping privileges, so that a directory the user cannot enter shows up here.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) fail("chdir for");
    // execve() returns only when it failed, so the next line needs no test of a result.
    execve(argv[0], argv, envp);
    fail("exec");
    _exit(127);
}

}  // namespace

Session::Session(const std::vector<std::string>& argv_in, SessionOptions o) {
    if (argv_in.empty()) throw std::invalid_argument("Session: empty argv");
    answers_ = o.answers;
    std::optional<Nobody> drop;
    if (o.unprivileged && geteuid() == 0) drop = nobody();
    std::vector<std::string> argv_s = argv_in;
    if (drop) argv_s[0] = runnable_by_anyone(argv_s[0]);
    std::vector<std::string> extra;
    for (const auto& [name, value] : o.env) extra.push_back(name + "=" + value);
    std::vector<std::string> env_s = child_environment(o.term, o.cwd, extra);
    std::vector<char*> argv = c_strings(argv_s);
    std::vector<char*> envp = c_strings(env_s);

    term_ = std::make_unique<pty::Terminal>(
        o.rows, o.cols, [&] { run_child(o.cwd, drop, argv.data(), envp.data()); });
}

// A test that leaves early through a failed ASSERT still takes its child along. A reaped child is
// left alone, since the system may have given its pid to another process.
Session::~Session() {
    if (term_->pid() > 0 && !reaped_) kill_and_reap();
}

void Session::flush_replies() {
    std::string out = term_->take_replies();
    if (!out.empty() && answers_) send(out);
}

void Session::feed(const char* bytes, size_t n) {
    raw_.append(bytes, n);
    term_->feed(bytes, n);
    flush_replies();
}

// True means that more may come, not that something was read: a timeout and an interrupted poll()
// return true as well. Callers that need to know whether bytes arrived compare raw_.size() before
// and after.
bool Session::read_once(Millis wait) {
    const int master = term_->master();
    if (eof_ || master < 0) return false;
    pollfd p{master, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(wait.count()));
    if (r <= 0) return true;
    char buf[65536];
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
        feed(buf, static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    eof_ = true;  // EIO: every holder of the terminal's slave side has closed it
    return false;
}

// One read takes at most 65536 bytes, so it repeats until a read with no wait leaves raw_ as long
// as it was.
void Session::pump() {
    while (!eof_ && term_->master() >= 0) {
        size_t before = raw_.size();
        if (!read_once(Millis{0}) || raw_.size() == before) break;
    }
}

// A write may take just part of the bytes, so `done` marks where the next one starts. The deadline
// covers the whole call but is looked at only when a write made no progress.
void Session::send(const std::string& bytes) {
    if (term_->master() < 0) return;
    size_t done = 0;
    auto deadline = Clock::now() + DEFAULT_TIMEOUT;
    while (done < bytes.size()) {
        ssize_t n = write(term_->master(), bytes.data() + done, bytes.size() - done);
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
            // With the output at its end read_once() returns at once; waiting up to 10 ms for room
            // in the input keeps the loop from spinning.
            pollfd p{term_->master(), POLLOUT, 0};
            poll(&p, 1, 10);
        }
    }
}

// The encoding follows the modes the emulator has been fed so far. Wait for output that comes
// after a mode switch before sending a key that depends on it.
void Session::key(VTermKey k, VTermModifier mod) {
    send(term_->key_bytes(k, mod));
}

// pred() is looked at after pumping and before the end or the deadline is, so output that arrives
// last still counts and a timeout of zero still gives one look. It runs once per turn and should
// have no side effects.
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
        // The result can be ignored: eof_ is seen on the next turn, after pred() has had its look
        // at the last output.
        read_once(std::min(left, SLICE));
    }
}

testing::AssertionResult Session::wait_for_text(const std::string& text, Millis timeout) {
    return wait_for([&] { return find_text(text).has_value(); }, "text \"" + text + "\"", timeout);
}

// The row is compared with its trailing blanks dropped, so `text` must not end in a blank.
testing::AssertionResult Session::wait_for_row(int row, const std::string& text, Millis timeout) {
    return wait_for([&] { return row_text(row) == text; },
                    "row " + std::to_string(row) + " reading \"" + text + "\"", timeout);
}

testing::AssertionResult Session::wait_for_cursor(Pos at, Millis timeout) {
    std::ostringstream what;
    what << "the cursor at " << at;
    return wait_for([&] { return cursor() == at; }, what.str(), timeout);
}

// waitpid() with WNOHANG gives 0 while the child runs. Success is remembered in reaped_, because a
// second waitpid() for the same child would fail. A child ended by SIGTERM (15) gets status 143.
bool Session::exited() {
    if (reaped_) return true;
    int st = 0;
    if (waitpid(term_->pid(), &st, WNOHANG) == term_->pid()) {
        reaped_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    return reaped_;
}

// Reads while it waits, since a child blocked on a full terminal would never reach its exit.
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
    for (int i = 0; i < 100 && !eof_ && term_->master() >= 0; ++i) {
        size_t before = raw_.size();
        // Twenty milliseconds without a byte end the drain; 100 turns bound it to about two
        // seconds of waiting.
        if (!read_once(Millis{20}) || raw_.size() == before) break;
    }
    return status_;
}

// Both signals go out before waitpid(), while the pid still belongs to the child. SIGKILL cannot
// be caught or ignored, so the blocking wait comes to an end; it is repeated when a signal
// interrupts it. status_ is left to the caller.
void Session::kill_and_reap() {
    const pid_t pid = term_->pid();
    kill(-pid, SIGKILL);  // the child leads its own session and process group
    kill(pid, SIGKILL);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

void Session::send_signal(int sig) {
    if (!reaped_) kill(term_->pid(), sig);
}

// Setting eof_ makes later waits stop reading; wait_exit() can still collect the child's status.
void Session::close_master() {
    term_->close_master();
    eof_ = true;
}

void Session::resize(int rows, int cols) {
    term_->resize(rows, cols);
}

int Session::rows() const {
    return term_->rows();
}

int Session::cols() const {
    return term_->cols();
}

Cell Session::cell(int row, int col) const {
    return term_->cell(row, col);
}

std::string Session::text_at(int row, int col, int len) const {
    return term_->text_at(row, col, len);
}

std::string Session::row_text(int row, bool keep_trailing) const {
    return term_->row_text(row, keep_trailing);
}

std::optional<Pos> Session::find_text(const std::string& text) const {
    return term_->find_text(text);
}

std::vector<std::string> Session::screen_lines() const {
    std::vector<std::string> lines;
    for (int r = 1; r <= rows(); ++r) lines.push_back(row_text(r));
    return lines;
}

Pos Session::cursor() const {
    return term_->cursor();
}

std::string Session::dump() const {
    std::ostringstream os;
    os << "screen " << rows() << "x" << cols() << ", cursor " << cursor()
       << (cursor_visible() ? " visible" : " hidden") << ", "
       << (altscreen() ? "alternate" : "normal") << " screen, " << bell_count() << " bell(s), "
       << raw_.size() << " bytes of output";
    if (reaped_) os << ", exited with " << status_;
    os << "\n" << term_->rows_dump();
    return os.str();
}

bool Session::terminal_modes(termios& modes) const {
    return term_->master() >= 0 && tcgetattr(term_->master(), &modes) == 0;
}

}  // namespace e2e
