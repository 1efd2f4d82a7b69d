// Every way out leaves the terminal as it found it: the same stty settings, the normal screen,
// the cursor visible, and the last message still readable.
#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/program.h"
#include "support/portable.h"

namespace e2e {
namespace {

using keys::CTRL_END;
using keys::ESC;
using keys::F10;
using keys::TAB;

// Turns the raw bytes into a string so that the status and stty files can be compared as text,
// final newline included.
std::string file_text(const std::string& path) {
    const Bytes b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

// Into the form with the first level retyped.
testing::AssertionResult editing(ProgramRun& run) {
    Session& s = run.session();
    auto up = run.open_form();
    if (!up) return up;
    // No key goes out until the cursor rests in the drive field, because the four Tabs below are
    // counted from there.
    auto ready = s.wait_for([&] { return s.cursor() == field::DRIVE.at; }, "the first pass");
    if (!ready) return ready;
    // Ctrl+End clears the field from the cursor on, so nothing of the old level can follow the new
    // text. The wait below checks eight cells, the seven letters of "Leaving" and a blank, to
    // prove it.
    press(s, {TAB, TAB, TAB, TAB, CTRL_END, "Leaving"});
    return s.wait_for([&] { return s.text_at(14, 27, 8) == "Leaving "; }, "the typed level");
}

// The result covers the edit alone: the keys are sent only if it succeeded, and their effect is
// left for the caller to check.
testing::AssertionResult editing_then(ProgramRun& run, const std::vector<Key>& keys) {
    auto edited = editing(run);
    if (edited) press(run.session(), keys);
    return edited;
}

testing::AssertionResult editing_then_signal(ProgramRun& run, int sig) {
    auto edited = editing(run);
    if (!edited) return edited;
    const pid_t pid = run.program_pid();
    // kill() takes 0 or a negative pid as a process group or as every process it may signal, so
    // such a pid must never reach it.
    if (pid <= 0 || kill(pid, sig) != 0) return testing::AssertionFailure() << "no program";
    return edited;
}

// Stops the program with a typed Ctrl+Z, resumes it through the shell, then quits with Esc. The
// wait for state 'T' must come before "fg": until then the shell has no stopped job to resume.
testing::AssertionResult suspended_then_esc(ProgramRun& run) {
    Session& s = run.session();
    auto edited = editing(run);
    if (!edited) return edited;
    const pid_t pid = run.program_pid();
    s.send("\x1a");
    auto stopped = s.wait_for(
        [&] { return !s.altscreen() && s.cursor_visible() && process_state(pid) == 'T'; },
        "the program stopped on the normal screen");
    if (!stopped) return stopped;
    s.send("fg\n");
    // Esc waits for the redrawn form with the edit still in it, so it reaches the resumed program
    // and not the shell.
    auto back =
        s.wait_for([&] { return s.altscreen() && s.text_at(14, 27, 8) == "Leaving "; }, "fg");
    if (back) press(s, {ESC});
    return back;
}

struct WayOut {
    const char* name;
    std::function<testing::AssertionResult(ProgramRun&)> leave;
    // The program's own exit status, as written to STATUS_FILE. The signal cases expect 128 plus
    // the signal number: SIGINT is 2, giving 130, and SIGTERM is 15, giving 143.
    int status;
    std::vector<const char*> last_words{};  // lines still readable after the end
    bool with_target = true;
    std::vector<std::string> demo_options{};
    bool read_only = false;  // bvq.exe, for an unprivileged user
    // Whether the target must differ from the original afterwards; when false it must be byte for
    // byte the same, which covers the refused saves too.
    bool saves = false;
};

TEST(SessionExit, EveryWayOutRestoresTheTerminalsSettingsAndScreen) {
    BVQ_SKIP_WITHOUT_PROC();  // the signals and the stop find the program's process there
    const std::vector<const char*> not_found(std::begin(texts::NOT_FOUND),
                                             std::end(texts::NOT_FOUND));
    const std::vector<const char*> too_short(std::begin(texts::TOO_SHORT),
                                             std::end(texts::TOO_SHORT));
    const WayOut ways[] = {
        {"Esc", [](ProgramRun& r) { return editing_then(r, {ESC}); }, 0, {}},
        {"a save",
         [](ProgramRun& r) { return editing_then(r, {F10}); },
         0,
         {},
         true,
         {},
         false,
         true},
        {"a save refused: a read-only file",
         [](ProgramRun& r) { return editing_then(r, {F10}); },
         1,
         not_found,
         true,
         {},
         true},
        {"a save refused: a file too short",
         [](ProgramRun& r) { return editing_then(r, {F10}); },
         1,
         too_short,
         true,
         {"--size", "1000"}},
        {"no file", [](ProgramRun& r) { return r.pass_notice(); }, 1, not_found, false},
        {"SIGINT", [](ProgramRun& r) { return editing_then_signal(r, SIGINT); }, 130, {}},
        {"SIGTERM", [](ProgramRun& r) { return editing_then_signal(r, SIGTERM); }, 143, {}},
        {"SIGHUP", [](ProgramRun& r) { return editing_then_signal(r, SIGHUP); }, 129, {}},
        {"Ctrl+C typed", [](ProgramRun& r) { return editing_then(r, {"\x03"}); }, 130, {}},
        {"Ctrl+Z, fg and Esc", suspended_then_esc, 0, {}},
    };
    for (const WayOut& w : ways) {
        SCOPED_TRACE(w.name);
        RunOptions o;
        o.shell = JOB_SHELL;
        o.with_target = w.with_target;
        o.demo_options = w.demo_options;
        if (w.read_only) {
            o.target_mode = 0444;
            o.session.unprivileged = true;
            // The unprivileged shell may not create files in the folder: they are there.
            o.prepare = [](const TempDir& d) {
                for (const char* name : {STTY_BEFORE, STTY_AFTER, STATUS_FILE}) {
                    write_bytes(d.file(name), {}, 0666);
                    chmod(d.file(name).c_str(), 0666);
                }
            };
        }
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(w.leave(run));
        EXPECT_EQ(s.wait_exit(), 0) << "the shell\n" << s.dump();
        EXPECT_EQ(file_text(run.dir().file(STATUS_FILE)), std::to_string(w.status) + "\n");
        const std::string before = file_text(run.dir().file(STTY_BEFORE));
        EXPECT_NE(before, "");
        EXPECT_EQ(file_text(run.dir().file(STTY_AFTER)), before);
        EXPECT_FALSE(s.altscreen()) << s.dump();
        EXPECT_TRUE(s.cursor_visible());
        // The terminal's own cursor colour back after the last one the program set.
        const size_t set = s.raw().rfind("\x1b]12;");
        ASSERT_NE(set, std::string::npos);
        EXPECT_NE(s.raw().find("\x1b]112\x1b\\", set), std::string::npos);
        for (const char* line : w.last_words) EXPECT_TRUE(s.find_text(line)) << s.dump();
        if (w.with_target) {
            EXPECT_EQ(run.target_now() != run.original(), w.saves);
        }
    }
}

}  // namespace
}  // namespace e2e
