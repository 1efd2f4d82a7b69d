// Signals, a vanishing terminal and no usable terminal: nothing written, the terminal restored.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child.h"
#include "e2e/program.h"
#include "support/portable.h"

namespace e2e {
namespace {

using keys::F10;
using keys::TAB;

// Into the form, some edits typed and on the screen; optionally on to the check's prompt
// (a refused F10), where the cursor is hidden.
testing::AssertionResult edit_something(ProgramRun& run, bool to_prompt) {
    Session& s = run.session();
    auto up = run.open_form();
    if (!up) return up;
    press(s, {"d", keys::CTRL_END, TAB, TAB, "y", "Changed"});
    auto typed = s.wait_for([&] { return s.text_at(14, 27, 8) == "Changed "; }, "the edits");
    if (!typed || !to_prompt) return typed;
    press(s, {F10});
    return s.wait_for_row(3, texts::CHECK_PROMPT);
}

// The kitty keyboard protocol's query, answer, and the host's flags pushed and popped.
const std::string KITTY_QUERY = "\x1b[?u";
const std::string KITTY_ANSWER = "\x1b[?0u";
const std::string KITTY_PUSH = "\x1b[>25u";
const std::string KITTY_POP = "\x1b[<u";

// Every signal whose default ends the program, each in a fresh run while editing: the
// terminal as it was (the normal screen, the cursor shown, the line discipline cooked
// again, the keyboard flags popped) and the status 128 + n, nothing written.
TEST(HostileSignal, EverySignalThatEndsTheProgramRestoresTheTerminalAndWritesNothing) {
    struct Case {
        const char* name;
        int sig;  // 0: Ctrl+C typed
        bool at_prompt = false;
        bool kitty = false;  // the terminal has answered the keyboard protocol's query
        bool fault = false;  // the sanitizer's own handler takes it in sanitized builds
    };
    const Case cases[] = {
        {"SIGINT", SIGINT},
        {"SIGTERM", SIGTERM},
        {"SIGHUP", SIGHUP},
        {"SIGQUIT", SIGQUIT},
        {"SIGUSR1", SIGUSR1, false, true},
        {"SIGUSR2", SIGUSR2},
        {"SIGALRM", SIGALRM},
        {"SIGVTALRM", SIGVTALRM},
        {"SIGPROF", SIGPROF},
        {"SIGPIPE", SIGPIPE},
        {"SIGXCPU", SIGXCPU},
        {"SIGSYS", SIGSYS, false, true},
        {"SIGTRAP", SIGTRAP},
        {"SIGABRT", SIGABRT, false, true},
        {"SIGSEGV", SIGSEGV, false, true, true},
        {"SIGBUS", SIGBUS, false, false, true},
        {"SIGFPE", SIGFPE, false, false, true},
        {"SIGILL", SIGILL, false, false, true},
        {"Ctrl+C", 0},
        {"SIGTERM at the check's prompt", SIGTERM, true},
        {"SIGUSR2 at the check's prompt", SIGUSR2, true, true},
        {"Ctrl+C at the check's prompt", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef BVQ_SANITIZED
        if (c.fault) continue;
#endif
        ProgramRun run;
        Session& s = run.session();
        if (c.kitty) {
            ASSERT_TRUE(s.wait_for([&] { return s.raw().find(KITTY_QUERY) != std::string::npos; },
                                   "the keyboard protocol query"));
            s.send(KITTY_ANSWER);
            ASSERT_TRUE(s.wait_for([&] { return s.raw().find(KITTY_PUSH) != std::string::npos; },
                                   "the push"));
        }
        ASSERT_TRUE(edit_something(run, c.at_prompt));
        if (c.at_prompt) {
            ASSERT_FALSE(s.cursor_visible());
        }
        const size_t pushed = s.raw().rfind(KITTY_PUSH);
        if (c.sig) {
            s.send_signal(c.sig);
        } else {
            s.send("\x03");
        }
        EXPECT_EQ(s.wait_exit(), 128 + (c.sig ? c.sig : SIGINT)) << s.dump();
        EXPECT_FALSE(s.altscreen());
        EXPECT_TRUE(s.cursor_visible());
        termios modes{};
        ASSERT_TRUE(s.terminal_modes(modes));
        EXPECT_TRUE((modes.c_lflag & ICANON) && (modes.c_lflag & ECHO) && (modes.c_iflag & ICRNL))
            << "the terminal is left raw";
        if (c.kitty) {
            EXPECT_NE(s.raw().find(KITTY_POP, pushed), std::string::npos)
                << "no pop after the push";
        }
        EXPECT_TRUE(run.target_unchanged());
    }
}

// A write past the file-size limit must fail and be reported, not end the program by
// SIGXFSZ: the program ignores that signal from the start.
TEST(HostileSignal, TheFileSizeSignalIsIgnored) {
    BVQ_SKIP_WITHOUT_PROC();
    ProgramRun run;
    Session& s = run.session();
    ASSERT_TRUE(run.open_form());
    std::istringstream status(support::proc_text(s.pid(), "status"));
    std::string line;
    unsigned long long ignored = 0;
    bool found = false;
    while (std::getline(status, line)) {
        if (line.rfind("SigIgn:", 0) == 0) {
            ignored = std::stoull(line.substr(7), nullptr, 16);
            found = true;
        }
    }
    ASSERT_TRUE(found) << "no SigIgn in /proc";
    EXPECT_TRUE(ignored & (1ull << (SIGXFSZ - 1)));
    s.send("\x1b");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(HostileSignal, ClosingTheTerminalUnderTheProgramEndsItWithoutWriting) {
    struct Case {
        const char* name;
        bool at_notice;
        bool at_prompt;
    };
    const Case cases[] = {
        {"at the notice", true, false},
        {"while editing", false, false},
        {"at the check's prompt", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        Session& s = run.session();
        if (c.at_notice) {
            ASSERT_TRUE(run.wait_notice());
        } else {
            ASSERT_TRUE(edit_something(run, c.at_prompt));
        }
        s.close_master();
        const int status = s.wait_exit();
        EXPECT_NE(status, EXIT_TIMED_OUT);
        EXPECT_EQ(status, 129);
        EXPECT_TRUE(run.target_unchanged());
    }
}

// The terminal hangs up while the save writes: the save completes, and the program ends
// with the save's status, 0, not with the hang-up's, which would say nothing was written.
TEST(HostileSignal, AHangUpInsideASaveEndsWithTheSavesStatus) {
    RunOptions o;
    o.session.env.emplace_back("LD_PRELOAD", BVQ_HANGUP_SHIM);
    o.session.env.emplace_back("BVQ_HANG_UP_IN_PWRITE", "1");
    const char* asan = std::getenv("ASAN_OPTIONS");
    o.session.env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                                                   "verify_asan_link_order=0");
    ProgramRun run(o);
    Session& s = run.session();
    ASSERT_TRUE(run.open_form());
    s.send("d");
    ASSERT_TRUE(
        s.wait_for([&] { return s.text_at(field::DRIVE.at.row, field::DRIVE.at.col, 1) == "d"; },
                   "the typed drive letter"));
    press(s, {keys::F10});
    ASSERT_TRUE(s.wait_for([&] { return s.raw().find("\x1b]7771;") != std::string::npos; },
                           "the save's first write"));
    s.close_master();
    EXPECT_EQ(s.wait_exit(), 0);
    const Bytes now = run.target_now();
    EXPECT_TRUE(only_ranges_differ(run.original(), now, target::all_settings()));
    EXPECT_TRUE(region_is(now, target::DRIVE.offset, {'D'}));
}

// What a run of the program outside the pseudo-terminal harness left behind.
struct PlainRun {
    int status = EXIT_TIMED_OUT;
    std::string out;  // standard output, whether a terminal or a pipe
    std::string err;
    bool terminal_modes_kept = true;
};

enum class Stream { TERMINAL, NOTHING, PIPE };

void read_all(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Runs the program with a plain fork and exec: standard input from a terminal or from
// /dev/null, standard output to a terminal or a pipe, standard error to a pipe.
PlainRun run_plain(const std::string& cwd, Stream in, Stream out,
                   const std::optional<std::string>& term,
                   const std::vector<std::string>& extra_env = {}) {
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return {};
    }
    termios before{};
    tcgetattr(slave, &before);
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }

    std::vector<std::string> env_s = child_environment(term, cwd, extra_env);
    std::vector<char*> envp = c_strings(env_s);
    std::string binary = BVQ_BINARY;
    char* argv[] = {binary.data(), nullptr};

    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: only the descriptors below
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(in == Stream::TERMINAL ? slave : null_fd, STDIN_FILENO);
        dup2(out == Stream::TERMINAL ? slave : out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        for (int fd :
             {master, slave, null_fd, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            if (fd > STDERR_FILENO) close(fd);
        }
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);

    PlainRun r;
    int st = 0;
    const auto deadline = Clock::now() + DEFAULT_TIMEOUT;
    bool reaped = false;
    while (!(reaped = waitpid(pid, &st, WNOHANG) == pid) && Clock::now() < deadline) {
        std::this_thread::sleep_for(Millis{10});
    }
    if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        ADD_FAILURE() << "the program did not end";
    } else {
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    read_all(err_pipe[0], r.err);
    if (out == Stream::PIPE) read_all(out_pipe[0], r.out);
    termios after{};
    tcgetattr(slave, &after);
    r.terminal_modes_kept = same_modes(before, after);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    close(slave);
    if (out == Stream::TERMINAL) read_all(master, r.out);
    for (int fd : {master, out_pipe[0], err_pipe[0]}) close(fd);
    return r;
}

TEST(HostileSignal, WithoutAUsableTerminalTheProgramSaysWhyAndEndsWithStatusTwo) {
    struct Case {
        const char* name;
        Stream in;
        Stream out;
        std::optional<std::string> term;
        const char* reason;  // a word the message must hold
    };
    const Case cases[] = {
        {"standard input from /dev/null", Stream::NOTHING, Stream::TERMINAL, "xterm-256color",
         "input"},
        {"standard output into a pipe", Stream::TERMINAL, Stream::PIPE, "xterm-256color", "output"},
        {"TERM unset", Stream::TERMINAL, Stream::TERMINAL, std::nullopt, "TERM"},
        {"TERM empty", Stream::TERMINAL, Stream::TERMINAL, "", "TERM"},
        {"TERM=dumb", Stream::TERMINAL, Stream::TERMINAL, "dumb", "dumb"},
        {"an unknown TERM", Stream::TERMINAL, Stream::TERMINAL, "no-such-terminal",
         "no-such-terminal"},
        {"a printing terminal", Stream::TERMINAL, Stream::TERMINAL, "lpr", "printing terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.term && *c.term == "lpr" && !terminfo_describes("lpr")) continue;
        TempDir dir;
        make_demo_target(dir.file("bvq.exe"));
        const Bytes before = read_bytes(dir.file("bvq.exe"));
        const PlainRun r = run_plain(dir.path(), c.in, c.out, c.term);
        EXPECT_EQ(r.status, 2);
        ASSERT_FALSE(r.err.empty());
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << "standard error: " << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "standard error: " << r.err;
        // Not even the copy notice: the program stops before it starts.
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.terminal_modes_kept);
        EXPECT_EQ(read_bytes(dir.file("bvq.exe")), before);
    }
}

// A terminal that takes only part of full-screen mode's settings: they are put back, the
// reason goes to standard error, and the program ends with status 2 before it draws.
TEST(HostileSignal, ATerminalThatRefusesFullScreenModeIsPutBackAndReported) {
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const Bytes before = read_bytes(dir.file("bvq.exe"));
    const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    const PlainRun r =
        run_plain(dir.path(), Stream::TERMINAL, Stream::TERMINAL, "xterm-256color",
                  {std::string("LD_PRELOAD=") + BVQ_TERMINAL_MODE_SHIM, "BVQ_REFUSE_RAW=1",
                   // The shim comes before the sanitizer's runtime.
                   "ASAN_OPTIONS=verify_asan_link_order=0" + (asan.empty() ? "" : ":" + asan)});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("full-screen mode"), std::string::npos) << "standard error: " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.terminal_modes_kept);
    EXPECT_EQ(read_bytes(dir.file("bvq.exe")), before);
}

}  // namespace
}  // namespace e2e
