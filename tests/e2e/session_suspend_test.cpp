// Suspend and resume: Ctrl+Z or SIGTSTP leaves full-screen mode and stops; fg brings the form back.
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/program.h"
#include "support/portable.h"

namespace e2e {
namespace {

using keys::ESC;
using keys::INS;
using keys::RIGHT;
using keys::TAB;

constexpr const char* DIGIT_ONLY = "Digit only field.";
constexpr int INSERT_COL = 66;

// Switch counts of a process: they move only while it runs, so a stopped process that has
// run again in between shows a higher count.
long context_switches(pid_t pid) {
    std::istringstream in(support::proc_text(pid, "status"));
    long total = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        long n = 0;
        if ((fields >> name >> n) &&
            (name == "voluntary_ctxt_switches:" || name == "nonvoluntary_ctxt_switches:"))
            total += n;
    }
    return total;
}

std::string file_text(const std::string& path) {
    const Bytes b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

// Row `row` of 80-column screen_cells() as Session::row_text() reads it.
std::string row_text_of(const std::vector<Cell>& cells, int row) {
    std::string text;
    for (int col = 1; col <= 80; ++col)
        text += cells.at(static_cast<size_t>((row - 1) * 80 + col - 1)).text;
    return text.erase(text.find_last_not_of(' ') + 1);
}

// The form up, a level edited, the cursor in the label spacing with a refused letter's
// message on row 25 and insert mode on.
testing::AssertionResult edit_to_message(ProgramRun& run) {
    Session& s = run.session();
    auto up = run.open_form();
    if (!up) return up;
    FormTexts t = demo_texts();
    t.security_level[0] = "Edited";
    const std::vector<std::string> rows = form_rows(t);
    press(s, {TAB, TAB, TAB, TAB, "Edited", Key(VTERM_KEY_HOME), TAB});
    // Ins switches the keyboard's state as it is typed, before the keys ahead of it are read.
    auto edited = s.wait_for(
        [&] { return s.screen_lines() == rows && s.cursor() == field::LABEL_SPACING.at; },
        "the edit");
    if (!edited) return edited;
    press(s, {INS, "x"});
    return s.wait_for(
        [&] {
            for (int r = 1; r <= 24; ++r)
                if (s.row_text(r) != rows[static_cast<size_t>(r - 1)]) return false;
            return s.text_at(25, 1, 17) == DIGIT_ONLY && s.text_at(25, INSERT_COL, 6) == "INSERT" &&
                   s.cursor() == field::LABEL_SPACING.at && s.cursor_visible();
        },
        "the edit, the message and INSERT");
}

struct SuspendCase {
    const char* name;
    bool job_shell;  // under a job-control shell, which resumes the program with fg
    bool typed;      // Ctrl+Z typed, rather than SIGTSTP sent to the program
    bool bg_first;   // continued in the background first, then brought back with fg
};

TEST(SessionSuspend, TheFormComesBackAsItWasAfterAStopAndKeysGoOn) {
    BVQ_SKIP_WITHOUT_PROC();  // a stopped process, and one run again, as /proc tells them
    const SuspendCase cases[] = {
        {"SIGTSTP, then fg", true, false, false},
        {"Ctrl+Z typed, then fg", true, true, false},
        {"Ctrl+Z typed, then bg, then fg", true, true, true},
        // Without job control the process group is orphaned and the kernel will not stop it:
        // the program leaves and comes straight back.
        {"SIGTSTP without job control", false, false, false},
        {"Ctrl+Z typed without job control", false, true, false},
    };
    for (const SuspendCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o;
        if (c.job_shell) o.shell = JOB_SHELL;
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(edit_to_message(run));
        const std::vector<Cell> before = screen_cells(s, 25, 80);
        const Pos at = s.cursor();
        const pid_t pid = run.program_pid();
        ASSERT_GT(pid, 0);

        const size_t mark = s.mark();
        if (c.typed) {
            s.send("\x1a");
        } else {
            ASSERT_EQ(kill(pid, SIGTSTP), 0);
        }
        if (c.job_shell) {
            ASSERT_TRUE(s.wait_for(
                [&] { return !s.altscreen() && s.cursor_visible() && process_state(pid) == 'T'; },
                "the normal screen, the cursor visible and the program stopped"));
            EXPECT_FALSE(s.find_text(texts::FORM_TITLE)) << s.dump();
            if (c.bg_first) {
                const long switches = context_switches(pid);
                s.send("bg; read line; fg\n");
                // Running in the background it may not take the terminal: it stops again.
                ASSERT_TRUE(s.wait_for(
                    [&] { return context_switches(pid) > switches && process_state(pid) == 'T'; },
                    "the program run in the background and stopped again"));
                s.pump();  // whatever it wrote before it stopped
                EXPECT_FALSE(s.altscreen()) << "drawn from the background\n" << s.dump();
                s.send("\n");  // on to the fg
            } else {
                s.send("fg\n");
            }
        } else {
            ASSERT_TRUE(s.wait_for(
                [&] {
                    const std::string out = s.since(mark);
                    const size_t left = out.find("\x1b[?1049l");
                    return left != std::string::npos &&
                           out.find("\x1b[?1049h", left) != std::string::npos;
                },
                "the program leaving full-screen mode and coming back"));
            ASSERT_EQ(kill(pid, SIGCONT), 0);
        }
        ASSERT_TRUE(s.wait_for(
            [&] {
                return s.altscreen() && cells_look(s, before, 25, 80) && s.cursor() == at &&
                       s.cursor_visible();
            },
            "the form as it was"))
            << cells_look(s, before, 25, 80).message();
        EXPECT_NE(process_state(pid), 'T');

        press(s, {RIGHT});
        ASSERT_TRUE(s.wait_for(
            [&] {
                return s.text_at(25, 1, 17) == std::string(17, ' ') &&
                       s.text_at(25, INSERT_COL, 6) == "INSERT" &&
                       s.cursor() == Pos{at.row, at.col + 1};
            },
            "the message gone, INSERT kept, the cursor one cell on"));
        // Only the message went: the edits and the rest of the form stay.
        for (int r = 1; r <= 24; ++r) EXPECT_EQ(s.row_text(r), row_text_of(before, r)) << r;
        press(s, {ESC});
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        if (c.job_shell) {
            EXPECT_EQ(file_text(run.dir().file(STATUS_FILE)), "0\n");
        }
        EXPECT_FALSE(s.altscreen());
        EXPECT_TRUE(s.cursor_visible());
        EXPECT_TRUE(run.target_unchanged());
    }
}

}  // namespace
}  // namespace e2e
